// The library's one export (ordinal 1, pathlib.def): the root object.
#include "pathlib/pathlibint.h"

extern "C" __declspec(dllexport) IPathExtRoot* PathLibCreateRoot(IPathExtErrorHandler* handler) {
    return pathlib::NewRoot(handler);
}
