#pragma once

#include "core/context.h"
#include "packet/header_rules.h"
#include "packet/run_files.h"

// What goes into the reply message file, <target>.MSG: the header of each message or
// part (header_rules.h makes it) and its blocks.
namespace tl {

// The outgoing header rules of this run.
ReplyRules reply_rules(const Context& ctx);
// Shows ctx.message going out and appends its reply header; a message that is
// not written (unmapped, a dropped duplicate) writes nothing.
void write_reply_header(Context& ctx, RunFiles& files);
// Appends a block to the reply message file, NUL bytes made blanks.
void copy_block(Context& ctx, RunFiles& files, const Block& block);

}  // namespace tl
