/*
 * Strips at most one of each prefix, in order: "Re: (R)Hello" becomes "Hello".
 */
#include "packet/subject_rule.h"

#include "text/texts.h"

namespace tl {

std::string_view without_reply_prefixes(std::string_view subject) {
  if (upper_az(subject.substr(0, 4)) == "RE: ") subject.remove_prefix(4);
  if (subject.substr(0, 3) == "(R)") subject.remove_prefix(3);
  return subject;
}

}  // namespace tl
