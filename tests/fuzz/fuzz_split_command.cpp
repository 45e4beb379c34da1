// The command interpreter's word splitting on any text. A word holds a blank only
// where it was double-quoted, and then no quote; splitting what it found, written out
// again (quoted where a word needs it), finds the same.

#include "archive/command_interpreter.h"
#include "fuzz_support.h"

using namespace tl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CommandLine line = split_command(fuzz::as_text(data, size));
  std::string again;
  for (const std::string& word : line.words) {
    const bool blank = word.find_first_of(" \t") != std::string::npos;
    if (blank && word.find('"') != std::string::npos) fuzz::fail("a quoted word holds a quote");
    if (!again.empty()) again += ' ';
    const bool needs_quotes = blank || word.empty() || word.rfind(">>", 0) == 0;
    again += needs_quotes ? "\"" + word + "\"" : word;
  }
  // A quoted file after ">> " may hold a blank; written again it is quoted as well.
  const bool file_quoted = line.append_file.find_first_of(" \t") != std::string::npos;
  if (!line.append_file.empty()) {
    again += file_quoted ? " >> \"" + line.append_file + "\"" : " >>" + line.append_file;
  }
  const CommandLine reread = split_command(again);
  if (reread.words != line.words || reread.append_file != line.append_file)
    fuzz::fail("splitting the words again finds other words");
  return 0;
}
