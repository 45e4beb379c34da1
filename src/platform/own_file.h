#pragma once

#include <string>

#include "platform/files.h"

namespace tl {

// Files the program makes are its own: made fresh, never reached through a symbolic
// link or through another spelling of the name. Directories on the way may be links.
// dir is a host directory ("" = the process's own); name is spelled as it is to be
// made.

// open(2) of a host path, again when a signal interrupts it; the descriptor is
// closed on exec and never becomes a controlling terminal.
int open_host(const std::string& path, int flags, int mode = 0);

// A descriptor opened without waiting (a named pipe's open would wait for its other
// end for ever, deaf to signals), made to wait as usual from then on.
int blocking_again(int fd);

// Removes, each as itself, every regular file and symbolic link of dir whose name
// equals name without regard to case (but for name itself when keep_own); any other
// kind of entry there is left alone and refused with 75.
FileError clear_the_way(const std::string& dir, const std::string& name, bool keep_own = false);

// Makes dir/name afresh and exclusively after clearing the way, open for writing
// with the extra open flags given; fd is the open descriptor.
FileError create_fresh(const std::string& dir, const std::string& name, int flags, int mode,
                       int& fd);

// Opens dir/name for appending. A regular file of the running user with no other
// name is appended to, and other spellings of it removed; a link, another user's file or a file
// with a second name is removed as itself and the file made fresh, as is a missing one; another
// kind of entry is refused with 75.
FileError open_for_append(const std::string& dir, const std::string& name, int& fd);

// True when name is one of the program's temporary names, "<target>.tmp<pid>-<n>"
// or the same with ".zip" after it, where target is a name of the program's own
// files (.DAT, .CFG, .DUP, .REP, .MSG, .LOG, .BUF) and pid is not 0.
bool is_temporary_name(const std::string& name);

// Removes the temporary files of dir that no live writer holds locked (whichever
// process made them, this one included, in any pid namespace); what cannot be
// removed is skipped and the sweep goes on.
FileError remove_stale_temporaries_in(const std::string& dir);

}  // namespace tl
