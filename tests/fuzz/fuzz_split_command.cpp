// The command interpreter's word splitting on any text. Its words hold no blank and
// are never empty, and splitting what it found, written out again, finds the same.

#include "archive/command_interpreter.h"
#include "fuzz_support.h"

using namespace tl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CommandLine line = split_command(fuzz::as_text(data, size));
  std::string again;
  for (const std::string& word : line.words) {
    if (word.empty()) fuzz::fail("an empty word");
    if (word.find(' ') != std::string::npos) fuzz::fail("a word holds a blank");
    if (word.rfind(">>", 0) == 0) fuzz::fail("a redirection left among the words");
    if (!again.empty()) again += ' ';
    again += word;
  }
  if (line.append_file.find(' ') != std::string::npos) fuzz::fail("the redirection holds a blank");
  if (!line.append_file.empty()) again += " >>" + line.append_file;
  const CommandLine reread = split_command(again);
  if (reread.words != line.words || reread.append_file != line.append_file)
    fuzz::fail("splitting the words again finds other words");
  return 0;
}
