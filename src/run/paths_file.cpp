// Not built yet.
#include "run/paths_file.h"
#include "platform/program_end.h"

namespace tl {
void read_paths_file(Context&, InputFile&) {}
void write_paths_file(Context&) {}
void edit_paths(Context&) { throw ProgramEnd{1}; }
}  // namespace tl
