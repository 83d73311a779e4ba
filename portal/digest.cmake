# Writes the SHA-256 of INPUT as a C initialiser list into OUTPUT.
file(SHA256 ${INPUT} hex)
string(REGEX REPLACE "(..)" "0x\\1, " bytes "${hex}")
file(WRITE ${OUTPUT}.tmp "${bytes}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
