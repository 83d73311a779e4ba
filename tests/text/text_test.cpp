// The text interface: encoding, joining, parameters, substitution, the
// encrypted-id mask, refusals of outside strings and the temporary buffers.
#include "texttest.h"
#include "base/rtl/mem.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/text/textctx.h"
#include "engine/text/textparser.h"

#include <string>

// Numbers are written in base 0x7F00, each digit word holding the digit plus 0x100, with 0x8000
// set on all digits but the last. Text id 100,000 is 3 * 32512 + 2464, so it becomes 0x8103 and
// 0x09A0 + 0x100 = 0x0AA0. Zero becomes 0x0100, which keeps it apart from the closing word 0.
TEST_F(TextTest, EncodeWordsAndParameters) {
    EXPECT_EQ(WordsOf(TextEncode(0)), (Words{0x0100, 0}));
    EXPECT_EQ(WordsOf(TextEncode(100000)), (Words{0x8103, 0x0AA0, 0}));
    // "a[b" as literal parameter 7: the bracket is escaped.
    EXPECT_EQ(WordsOf(TextEncodeParams(5, TEXT_PARAM_STR1, L"a[b", 0)),
              (Words{0x0105, 0x0107, 0x0061, 0x005C, 0x005B, 0x0062, 0x0001, 0}));
    // Numbers, a nested string (without its TERM_FINAL) and a substitutable number.
    const wchar_t* inner = TextEncodeParams(6, TEXT_PARAM_NUM1, 1u, 0);
    // 1234 is 0x04D2, hence 0x05D2. 32512 is exactly one times the base, so it needs two words,
    // 0x8101 and 0x0100. The nested string ends with word 1 where its own TERM_FINAL stood, and
    // the last argument 0 ends the parameter list.
    EXPECT_EQ(WordsOf(TextEncodeParams(1234, TEXT_PARAM_NUM1, 32512u, TEXT_PARAM_CODED1 + 1, inner, 13, 7u, 0)),
              (Words{0x05D2, 0x0101, 0x8101, 0x0100, 0x010B, 0x0106, 0x0101, 0x0101, 0x0001, 0x010D, 0x0107, 0}));
}

TEST_F(TextTest, PlayerTextCannotBecomeTagsOrMarkup) {
    // Brackets, backslashes and angle brackets are escaped; characters that
    // cannot stand in a coded string (tab, 1 to 9) are dropped, line feed kept.
    const wchar_t name[] = {'<', 'b', '>', '[', 'x', ']', '\\', '\t', 1, '\n', 'z', 0};
    // Five of the eleven characters gain a backslash and two vanish. The character 1 has to go
    // because the same word closes the literal: left in, it would end the name early and the rest
    // would be read as parameters.
    const wchar_t* coded = TextEncodeParams(9, TEXT_PARAM_STR1 + 1, name, 0);
    EXPECT_EQ(WordsOf(coded), (Words{0x0109, 0x0108, '\\', '<', 'b', '\\', '>', '\\', '[', 'x', '\\', ']', '\\', '\\',
                                     '\n', 'z', 1, 0}));
    EXPECT_TRUE(TextValidateCoded(coded));
    // The formatted text keeps the escapes, so the fix-ups read every one as a plain character.
    TArray<wchar_t> out;
    TArray<TextId> ids;
    // The pattern's own angle brackets come out bare while those from the name still carry their
    // backslash, and that difference separates markup from player text. The end pointer passed in
    // counts the TERM_FINAL.
    TextParserResolve(coded, coded + WordsOf(coded).size(), 9, L"<%str2%>", &out, &ids);
    EXPECT_EQ(WordsOf(out), (Words{3, '<', '\\', '<', 'b', '\\', '>', '\\', '[', 'x', '\\', ']', '\\', '\\', '\n', 'z',
                                   '>', 1, 0}));
}

TEST_F(TextTest, AppendAndConcat) {
    TArray<wchar_t> a, b;
    // Appending to an empty array must give the same words as encoding into one: no CONCAT_CODED
    // may lead the string.
    EXPECT_EQ(WordsOf(TextAppendParamsToBuffer(&a, 7, TEXT_PARAM_NUM1, 2u, 0)),
              WordsOf(TextEncodeParamsToBuffer(&b, 7, TEXT_PARAM_NUM1, 2u, 0)));
    TextAppendToBuffer(&a, 8);
    EXPECT_EQ(WordsOf(a), (Words{0x0107, 0x0101, 0x0102, CONCAT_CODED, 0x0108, 0}));
    TextAppendCodedToBuffer(&a, TextEncode(9));
    EXPECT_EQ(WordsOf(a), (Words{0x0107, 0x0101, 0x0102, CONCAT_CODED, 0x0108, CONCAT_CODED, 0x0109, 0}));
    // Encoding into a buffer replaces what it held, unlike the append calls above.
    EXPECT_EQ(WordsOf(TextEncodeToBuffer(&a, 3)), (Words{0x0103, 0}));

    EXPECT_EQ(WordsOf(TextConcatParams(TextEncode(1), 2, TEXT_PARAM_NUM1 + 1, 5u, 0)),
              (Words{0x0101, CONCAT_CODED, 0x0102, 0x0102, 0x0105, 0}));
    EXPECT_EQ(WordsOf(TextConcatCoded(TextEncode(1), TextConcat(TextEncode(2), 3))),
              (Words{0x0101, CONCAT_CODED, 0x0102, CONCAT_CODED, 0x0103, 0}));
}

TEST_F(TextTest, JoiningOntoAnEmptyStringGivesTheSegmentAlone) {
    const wchar_t* joined = TextConcat(L"", 42);
    EXPECT_EQ(WordsOf(joined), (Words{0x012A, 0}));
    EXPECT_TRUE(TextValidateCoded(joined));
    EXPECT_EQ(WordsOf(TextConcatCoded(L"", TextEncode(43))), (Words{0x012B, 0}));

    // An array that holds nothing but its TERM_FINAL counts as empty too, although its count is 1.
    TArray<wchar_t> lone;
    lone.Add(TERM_FINAL);
    EXPECT_EQ(WordsOf(TextAppendToBuffer(&lone, 44)), (Words{0x012C, 0}));
}

TEST_F(TextTest, AddParamsKeepsTheIdAndKeyOnly) {
    // Id 100,000 with key 0x0123456789ABCDEF, a parameter and a second segment.
    std::wstring source = Coded({0x8103, 0x0AA0, 0x8A51, 0xD324, 0xDAC3, 0x11EF, 0x0101, 0x0102, CONCAT_CODED, 0x0105, 0});
    EXPECT_EQ(WordsOf(TextAddParams(source.c_str(), TEXT_PARAM_STR1, L"hi", 0)),
              (Words{0x8103, 0x0AA0, 0x8A51, 0xD324, 0xDAC3, 0x11EF, 0x0107, 'h', 'i', 1, 0}));
    // The key is four digits in the same base as the ids: 0x0951, 0x5224, 0x59C3 and 0x10EF give
    // back 0x0123456789ABCDEF. The search range ends at word 7, which is two words of id, four of
    // key and the TERM_FINAL.
    uint64_t key = 0;
    const wchar_t* added = TextAddParams(source.c_str(), 0);
    TextParserFindKey(added, added + 7, 100000, &key);
    EXPECT_EQ(key, 0x0123456789ABCDEFull);
    // Old parameters are dropped, not merged: number 1 with value 3 is gone and only the new
    // number 2 with value 4 follows the id.
    EXPECT_EQ(WordsOf(TextAddParams(TextEncodeParams(5, TEXT_PARAM_NUM1, 3u, 0), TEXT_PARAM_NUM1 + 1, 4u, 0)),
              (Words{0x0105, 0x0102, 0x0104, 0}));
}

namespace {
// Answers one value and returns null for any other, so a single source string can exercise both
// outcomes of the callback.
const wchar_t* NameOf(uint32_t value) { return value == 77 ? TextEncodeParams(500, TEXT_PARAM_NUM1, 1u, 0) : nullptr; }
// Opens TEXT_MAX_NESTING nested strings (text 5, parameter 10), puts text 6 innermost and closes
// them all. Pasted into a parameter of the source string it lies one level deeper still. The
// string is static because the returned pointer must outlive the call.
const wchar_t* TooDeep(uint32_t) {
    static std::wstring deep;
    deep.clear();
    for (unsigned i = 0; i < TEXT_MAX_NESTING; ++i)
        deep += L"\x0105\x010A";
    deep += L'\x0106';
    deep.append(TEXT_MAX_NESTING, TERM_INTERMEDIATE);
    return deep.c_str();
}
}  // namespace

TEST_F(TextTest, SubstituteParams) {
    // 13 -> nested 10 through the callback, 14 -> empty literal 8 when it
    // answers null, 2 outside the range untouched; nested lists are walked too.
    const wchar_t* inner = TextEncodeParams(9, 15, 77u, 0);
    // The parameter number moves with its place in the range 13 to 15: 13 turns into nested 10, 14
    // into literal 8 and, inside the inner string, 15 into nested 12. Text 500 is 0x01F4 + 0x100 =
    // 0x02F4. The two 1 words before the final 0 close parameter 12 and then parameter 10.
    const wchar_t* source = TextEncodeParams(5, 13, 77u, 14, 12u, TEXT_PARAM_NUM1 + 1, 3u, TEXT_PARAM_CODED1, inner, 0);
    const wchar_t* result = TextSubstituteParams(source, 13, 15, NameOf);
    EXPECT_EQ(WordsOf(result), (Words{0x0105, 0x010A, 0x02F4, 0x0101, 0x0101, 1, 0x0108, 1, 0x0102, 0x0103, 0x010A,
                                      0x0109, 0x010C, 0x02F4, 0x0101, 0x0101, 1, 1, 0}));
    EXPECT_TRUE(TextValidateCoded(result));
    // A result past the nesting limit is replaced by text id 0.
    EXPECT_EQ(WordsOf(TextSubstituteParams(source, 13, 15, TooDeep)), (Words{0x0100, 0}));
}

TEST_F(TextTest, OutsideStringsAreRefusedAsTextIdZeroWithOneLogLine) {
    LogLines log;
    // Three ways to be invalid: a string that starts with a literal segment, a digit word below
    // 0x0100, and a thousand levels of nesting.
    const std::wstring literalFirst = Coded({CONCAT_LITERAL, 'a', 1, 0});
    const std::wstring badDigit = Coded({0x0105, 0x0101, 0x00FF, 0});
    std::wstring deep;
    for (int i = 0; i < 1000; ++i)
        deep += L"\x0105\x010A";
    deep += L'\x0106';
    deep.append(1000, TERM_INTERMEDIATE);

    const Words idZeroJoined = {0x0101, CONCAT_CODED, 0x0100, 0};
    EXPECT_EQ(WordsOf(TextConcatCoded(TextEncode(1), literalFirst.c_str())), idZeroJoined);
    EXPECT_EQ(WordsOf(TextConcatCoded(TextEncode(1), deep.c_str())), idZeroJoined);
    // An empty string is refused as the second operand, though as the first one it simply adds
    // nothing.
    EXPECT_EQ(WordsOf(TextConcatCoded(TextEncode(1), L"")), idZeroJoined);
    EXPECT_EQ(WordsOf(TextConcat(badDigit.c_str(), 1)), (Words{0x0100, CONCAT_CODED, 0x0101, 0}));
    EXPECT_EQ(WordsOf(TextAddParams(badDigit.c_str(), TEXT_PARAM_NUM1, 2u, 0)), (Words{0x0100, 0x0101, 0x0102, 0}));
    EXPECT_EQ(WordsOf(TextSubstituteParams(deep.c_str(), 13, 15, NameOf)), (Words{0x0100, 0}));
    EXPECT_EQ(WordsOf(TextEncodeParams(3, TEXT_PARAM_CODED1, badDigit.c_str(), 0)), (Words{0x0103, 0x010A, 0x0100, 1, 0}));
    // Only the three words of the bad string go in, with no TERM_FINAL, as data from outside may
    // arrive. The append must replace the whole content by text 0 before it joins its own segment.
    TArray<wchar_t> received;
    received.AddRange(badDigit.c_str(), (unsigned)badDigit.size());  // no TERM_FINAL
    EXPECT_EQ(WordsOf(TextAppendToBuffer(&received, 2)), (Words{0x0100, CONCAT_CODED, 0x0102, 0}));
    TextAppendCodedToBuffer(&received, literalFirst.c_str());
    EXPECT_EQ(WordsOf(received), (Words{0x0100, CONCAT_CODED, 0x0102, CONCAT_CODED, 0x0100, 0}));

    std::vector<std::wstring> lines = log.Read();
    // One line for each refusal: six calls that return a temporary string, one nested parameter
    // and two appends make nine.
    EXPECT_EQ(lines.size(), 9u);
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(L"Text: refused an invalid coded string"), 0u) << line;
}

TEST_F(TextTest, EncryptedIdsEncodeAsIdZero) {
    LogLines log;
    // Bit 7 of the first word marks text 7. Its id is replaced by 0 while its parameters are still
    // encoded, and each such encode writes one log line, hence two lines for the two calls.
    const uint32_t mask[4] = {1u << 7, ~0u, ~0u, ~0u};
    TextSetEncryptedMask(32, mask);
    EXPECT_EQ(WordsOf(TextEncodeParams(7, TEXT_PARAM_NUM1, 1u, 0)), (Words{0x0100, 0x0101, 0x0101, 0}));
    TArray<wchar_t> buffer;
    EXPECT_EQ(WordsOf(TextEncodeToBuffer(&buffer, 7)), (Words{0x0100, 0}));
    // Ids at or above the count are never looked up (the words past it are all ones).
    EXPECT_EQ(WordsOf(TextEncode(40)), (Words{0x0128, 0}));
    EXPECT_EQ(WordsOf(TextEncode(6)), (Words{0x0106, 0}));
    // TextAddParams keeps whatever id it is given.
    EXPECT_EQ(WordsOf(TextAddParams(Coded({0x0107, 0}).c_str(), 0)), (Words{0x0107, 0}));
    std::vector<std::wstring> lines = log.Read();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"Text: Encoding encrypted string (7). Check this string's security field.");
    EXPECT_EQ(lines[1], lines[0]);
    // The count is fixed by the first call; a different one asserts, as the death test below
    // shows.
    TextSetEncryptedMask(32, mask);  // the same count again is allowed
}

// Buffers are handed out again in the same order after a recycle, so the third and fourth strings
// land at the addresses of the first and second. A pointer from TextEncode is therefore good only
// until the next TextBufferRecycle.
TEST_F(TextTest, TemporaryBuffersAreRecycled) {
    TextBufferRecycle();  // a frame without text
    const wchar_t* first = TextEncode(1);
    const wchar_t* second = TextEncode(2);
    EXPECT_NE(first, second);
    TextBufferRecycle();
    EXPECT_EQ(TextEncode(3), first);
    EXPECT_EQ(TextEncode(4), second);
    TextBufferRecycle();

    TextContext* context = TextContextGet();
    // Forty strings in one frame exceed what is kept. All forty stay in use until the recycle,
    // which then keeps TEXT_BUFFERS_KEPT of them for later frames.
    for (int i = 0; i < 40; ++i)
        TextEncode(i);
    EXPECT_EQ(context->bufferCount, 40u);
    EXPECT_EQ(context->freeCount, 0u);
    TextBufferRecycle();
    EXPECT_EQ(context->bufferCount, 0u);
    EXPECT_EQ(context->freeCount, TEXT_BUFFERS_KEPT);
}

TEST_F(TextTest, WarmEncodingMakesNoHeapRequest) {
    // Each frame: 16 temporary strings (all the recycling keeps) and 984
    // encodes into the caller's own arrays, 100,000 encodes in all.
    TArray<wchar_t> own[4];
    // The first loop makes two temporary strings per turn, so half of TEXT_BUFFERS_KEPT turns use
    // up exactly the buffers that survive a recycle. One more would need a new buffer in every
    // frame.
    auto frame = [&](unsigned n) {
        for (unsigned i = 0; i < TEXT_BUFFERS_KEPT / 2; ++i) {
            const wchar_t* inner = TextEncodeParams(n + i, TEXT_PARAM_NUM1, 1234567u * i, 0);
            if (i % 2)
                TextConcatParams(inner, 100000 + i, TEXT_PARAM_STR1, L"Asha [of] Vel", 0);
            else
                TextEncodeParams(i, TEXT_PARAM_CODED1, inner, TEXT_PARAM_NUM1, n, 0);
        }
        for (unsigned i = 0; i < 1000 - TEXT_BUFFERS_KEPT; ++i) {
            TArray<wchar_t>* array = &own[i % 4];
            if (i % 3)
                TextEncodeParamsToBuffer(array, 70000 + i, TEXT_PARAM_NUM1, n * i, TEXT_PARAM_STR1 + 1, L"Kel", 0);
            else
                TextAppendParamsToBuffer(array, i, TEXT_PARAM_NUM1, i, 0);
            // Appending makes an array longer each time, so a long one is started afresh before it
            // can outgrow its allocation.
            if (array->Count() > 96)
                TextEncodeToBuffer(array, 0);
        }
        TextUpdate(16);
        TextBufferRecycle();
    };
    // Three frames let the arrays and buffers reach their full size; only the hundred frames after
    // them are measured.
    for (unsigned n = 0; n < 3; ++n)
        frame(n);
    uint32_t before = MemGetRequestCount();
    for (unsigned n = 0; n < 100; ++n)
        frame(n);
    EXPECT_EQ(MemGetRequestCount() - before, 0u);
}

TEST_F(TextTest, SettingsAndTheirChecks) {
    EXPECT_EQ(TextGetLanguage(), 0u);
    TextSetDecodeOption(5);
    EXPECT_EQ(TextGetDecodeOption(), 1u);
    const uint32_t files[3] = {900, 901, 902};
    // With 1024 strings to a file, the file at index 2 covers ids 2048 up to but not including
    // 3072.
    TextSetDownloadFunc(nullptr, 1024);
    TextSetLanguageFiles(3, 3, files);
    const TextCache& cache = TextContextGet()->cache;
    ASSERT_EQ(cache.files[3].Count(), 3u);
    EXPECT_EQ(cache.files[3][2]->fileId, 902u);
    EXPECT_EQ(cache.files[3][2]->first, 2048u);
    EXPECT_EQ(cache.files[3][2]->end, 3072u);
    EXPECT_EQ(ExtractArchiveFileId(cache.files[3][2]->path), 902u);
    // Only a language with string files can become the text language.
    EXPECT_FALSE(TextSetLanguage(17));
    EXPECT_EQ(TextGetLanguage(), 0u);
    EXPECT_TRUE(TextSetLanguage(3));
    EXPECT_EQ(TextGetLanguage(), 3u);
    TextUpdate(40);
    EXPECT_EQ(cache.clockMs, 40u);
}

// Parameter ids run from 1 to 15, so 16 is the first bad one. These are errors of the calling code
// and assert, whereas bad coded strings from outside become text 0.
TEST(TextDeath, ProgramMisuseAsserts) {
    static const uint32_t mask[1] = {0};
    EXPECT_ASSERTION(TextEncodeParams(1, 16, 5u, 0), "IsParam(data)");
    EXPECT_ASSERTION(TextEncodeParams(1, TEXT_PARAM_STR1, (const wchar_t*)nullptr, 0), "string");
    EXPECT_ASSERTION(TextSetLanguage(TEXT_LANGUAGES), "language < TEXT_LANGUAGES");
    EXPECT_ASSERTION({
        TextSetEncryptedMask(32, mask);
        TextSetEncryptedMask(64, mask);
    }, "!context->strCount || (context->strCount == count)");
}

// The last word, 0x8123, announces a further digit that does not exist. The dump shows id and
// parameter words but stars out the four key words, so a crash log does not give the key away.
TEST(TextDeath, AssertingValidationDumpsTheStringWithKeysMasked) {
    // Id 5 with key 0x0123456789ABCDEF, then a number whose digit runs into the term.
    const std::wstring data = Coded({0x0105, 0x8A51, 0xD324, 0xDAC3, 0x11EF, 0x0101, 0x8123});
    // Reads the crash log.
    EXPECT_ASSERTION_EXIT(
        {
            LogQueueOpen(0);
            CParser::Validate(data.c_str(), data.c_str() + data.size(), true);
        },
        "Assertion: data < term");
    std::string log = TestReadCrashLog();
    EXPECT_NE(log.find("(2) Text parser data string:\r\n(2) 0105 **** **** **** **** 0101 8123 \r\n"), std::string::npos)
        << log;
}

// Here the key belongs to the second segment and stops after two of its four words. Both must be
// starred, although the key is not complete.
TEST(TextDeath, DumpMasksAKeyCutOffByTheTerm) {
    const std::wstring data = Coded({0x0105, 0x0101, 0x0102, CONCAT_CODED, 0x0106, 0x8A51, 0xD324});
    // Reads the crash log.
    EXPECT_ASSERTION_EXIT(
        {
            LogQueueOpen(0);
            CParser::Validate(data.c_str(), data.c_str() + data.size(), true);
        },
        "Assertion: data < term");
    std::string log = TestReadCrashLog();
    EXPECT_NE(log.find("(2) 0105 0101 0102 0002 0106 **** **** \r\n"), std::string::npos) << log;
}
