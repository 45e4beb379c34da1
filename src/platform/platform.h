#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"

namespace tl {

// Keys arrive as the PC key texts: one character for an ordinary key (Enter 13,
// Backspace 8, Escape 27), or character 0 followed by the scan code for an
// extended key (Up "\0H", Down "\0P", Left "\0K", Right "\0M", Delete "\0S").
class Keys {
 public:
  virtual ~Keys() = default;
  // A key when one is pending, otherwise empty text. May wait up to one clock
  // tick when none is pending, so polling loops do not spin.
  virtual std::string read_key() = 0;
  // True once the key source is exhausted (standard input ended, a test's script
  // ran out); read_key then keeps returning empty text.
  virtual bool input_ended() const = 0;
};

struct CalendarTime {
  int year = 2000;  // four digits
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

inline constexpr double kTicksPerSecond = 18.2;

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight with a fraction, moving in ticks of 1/18.2 s.
  virtual double clock_of_day() = 0;
  // Date and time of day, from the same source as clock_of_day.
  virtual CalendarTime now() = 0;
  // Sleeps one clock tick.
  virtual void sleep_tick() = 0;
  // Returns at the first clock reading more than seconds after the start, or when
  // the clock wraps at midnight, sleeping a tick at a time. A console that nobody
  // watches as it goes (a stream) has a clock that returns at once.
  virtual void pause(double seconds);
};

class Tone {
 public:
  virtual ~Tone() = default;
  // A tone of hz for the given number of clock ticks; returns when it has ended.
  virtual void tone(double hz, double ticks) = 0;
};

// What a command did besides its exit status, for its caller to report.
struct CommandReport {
  // Host paths of the files renamed aside to make room (an old REP packet).
  std::vector<std::string> set_aside;
  // Absolute host path of the file the command made and put in place (the member
  // it extracted, the new REP packet); empty when it made none. The file may be
  // renamed aside by another run sharing the directory before anyone looks.
  std::string made;
  // The names of the archive's entries as stored, when the command read its
  // directory (an unpacker); the caller asks it what else the packet holds.
  std::vector<std::string> members;
  // Why the command failed, as the line it wrote into its redirection file says it
  // ("pkunzip: no member MESSAGES.DAT in HOST.QWK"); empty when it did not say.
  std::string reason;
  // True when that line, or the failing program's own account, reached the
  // redirection file.
  bool reason_logged = false;
};

// Runs one command line as the command interpreter would, never through a shell.
class Commands {
 public:
  virtual ~Commands() = default;
  // Returns the command's exit status; kCannotRun when the program could not be
  // started (the interpreter has then said so in the redirection file and the
  // report).
  virtual int run(const std::string& command_text, CommandReport& report) = 0;
  int run(const std::string& command_text) {
    CommandReport ignored;
    return run(command_text, ignored);
  }
  // Lets a command that runs later begin on a file while the file is still being
  // written: the file returned writes through to `file` and hands the same bytes
  // to the command. command_text is the command as far as it is known (words may
  // follow it when it runs, such as a further file to pack); like_path names a
  // file about as long as this one will be. What was begun counts only when the
  // file is closed whole and the next command run is this one; otherwise it is
  // dropped, and the command does all its work when it runs. By default nothing
  // begins early.
  virtual std::unique_ptr<OutputFile> run_ahead(const std::string& command_text,
                                                const std::string& like_path,
                                                std::unique_ptr<OutputFile> file) {
    (void)command_text;
    (void)like_path;
    return file;
  }
  // Runs a command that makes one file and lets its caller read that file while the
  // command still writes it. When the command goes on in the background, it returns
  // 0 once it knows what it makes (the report's members and made filled in) and
  // `file` reads the file as it grows: a read waits for more bytes or for the
  // command's end, and size() is the size the file will have. finish_behind() then
  // gives the command's verdict. Otherwise (by default, and for a command that cannot
  // go on in the background) it runs to its end as run() does and `file` is left
  // empty. Dropping `file` before finish_behind() stops the command, and a file it
  // had not finished goes.
  virtual int run_behind(const std::string& command_text, CommandReport& report,
                         std::unique_ptr<InputFile>& file) {
    file.reset();
    return run(command_text, report);
  }
  // Waits for the command run_behind() left writing and returns its exit status, as
  // run() would have, with its reason in report; 0 when none is left writing.
  virtual int finish_behind(CommandReport& report) {
    (void)report;
    return 0;
  }
  static constexpr int kCannotRun = -1;
};

// Everything the program asks of the machine.
struct Platform {
  Console& console;
  Keys& keys;
  Clock& clock;
  Tone& tone;
  Files& files;
  Commands& commands;
};

}  // namespace tl
