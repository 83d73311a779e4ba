// The string cache's settings and frame step.  For now it holds what the
// language module gives it and keeps the clock; reading string files,
// caching their records and serving decode requests build on this record.
#include "engine/text/textctx.h"

void TextSetDownloadFunc(TextDownloadFunc func, uint32_t stringsPerFile) {
    TextCache* cache = &TextContextGet()->cache;
    cache->downloadFunc = func;
    cache->stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(TextLanguage language, uint32_t fileCount, const uint32_t* fileIds) {
    TextCache* cache = &TextContextGet()->cache;
    ASSERT_TEXT(language < TEXT_LANGUAGES, "language < LANGUAGES");
    ASSERT_TEXT(!cache->languageFiles[language].Count(), "!m_fileArray[language].Count()");
    ASSERT_TEXT(cache->stringsPerFile, "m_stringsPerFile");
    ASSERT(fileIds || !fileCount);
    cache->languageFiles[language].Assign(fileIds, fileCount);
}

void TextCacheUpdate(TextContext* context, uint32_t elapsedMs) { context->cache.clockMs += elapsedMs; }

void TextCacheDestroy(TextContext* context) {
    for (TArray<uint32_t>& files : context->cache.languageFiles)
        files.Free();
}
