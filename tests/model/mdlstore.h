// A model of the tests' writer stored as an expanded model file of an
// archive (null: the default archive).
#pragma once

#include "mdlwriter.h"

#include "base/rtl/file.h"
#include "engine/model/mdlfile.h"

inline bool MdlWriterStore(HArchive archive, uint32_t fileId, const mdlwriter::Model& model) {
    const mdlwriter::Bytes bytes = mdlwriter::Build(model);
    HFile file = FileOpenStream(archive, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    const bool ok = FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
    return ok;
}
