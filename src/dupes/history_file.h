#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/text_file.h"

// What the duplicate file and the id file beside it share: read line by line, no
// file yet being an empty history, and replaced whole or not at all. A history that
// is there but cannot be read, or cannot be replaced, stops the run: converting
// without it would write again what was passed on before, and saving would lose it
// for good.
namespace tl {

// Opens the history file `name`; false when there is none yet.
bool open_history_file(Context& ctx, const std::string& name, std::unique_ptr<InputFile>& file);
// True when a line was read; the end of the file is no failure.
bool next_history_line(Context& ctx, TextReader& reader, const std::string& name,
                       std::string& line);
// Reads past the two heading lines; false when the file ends first.
bool skip_history_heading(Context& ctx, TextReader& reader, const std::string& name);
// The two heading lines: the count of what is recorded, then the sending system.
std::string history_heading(const Context& ctx, int64_t count, std::string_view what);
// The new file that takes the place of `name` when it is placed.
std::unique_ptr<OutputFile> replace_history_file(Context& ctx, const std::string& name);
void write_history_text(Context& ctx, OutputFile& file, const std::string& name,
                        std::string_view text);
// Puts the new file in place of the old one.
void place_history_file(Context& ctx, OutputFile& file, const std::string& name);

}  // namespace tl
