#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/member_request.h"
#include "platform/platform.h"

namespace tl {

// A command text split into words, with its ">>" redirection taken out.
struct CommandLine {
  std::vector<std::string> words;
  std::string append_file;  // empty when there is none
};

CommandLine split_command(const std::string& command_text);

// The archive library: the command interpreter, the programs it starts
// (child_process), the archivers it carries out in-process (pkunzip_adapter,
// pkzip_adapter, with chunked_deflate and zip_records) and what they share
// (adapter_support). It builds on the platform and works on the program's one file
// layer.

// The command interpreter of the host: never a shell; "pkunzip" and "pkzip" are
// carried out in-process (Info-ZIP unzip only for the old compression methods).
// Runs in base_dir ("" = the process's own); the archivers' files are opened,
// made and put in place through files, the program's one file layer. An unpacking
// child is held to bounds.
std::unique_ptr<Commands> make_host_commands(const std::string& base_dir, Files& files,
                                             ToolBounds bounds = {});

}  // namespace tl
