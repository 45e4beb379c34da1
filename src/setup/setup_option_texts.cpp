/*
 * Turns the numeric options of a setup into descriptive text, with one switch for each option. The
 * functions depend on their arguments alone, so a conference number is passed in beside the option
 * that mentions it. A value without a case gives empty text, except for the door type, which falls
 * back to a real description.
 */
#include "setup/setup_option_texts.h"

#include "core/conversion_setup.h"
#include "text/numbers.h"

namespace tl {

std::string door_type_text(int64_t door_type) {
  switch (door_type) {
    case kDoorHostile:
      return "Network Hostile.  Forward Outgoing Mail";
    case kDoorFriendlyNetwork:
      return "Network Friendly. Add # Orig : To Net Msgs";
    case kDoorHostileNetwork:
      return "Network Hostile.  Add # Orig : To Net Msgs";
    // Catches plain friendly doors together with any unknown number, so this text is never blank.
    default:
      return "Network Friendly.";
  }
}

std::string status_save_text(int64_t status_save, int64_t status_conference) {
  switch (status_save) {
    case kStatusMessageOff:
      return "Off";
    case kStatusMessageOn:
      // The conference number matters only in this mode; when status messages are off it is
      // ignored.
      return "On | Post status msg in NODE cnf#" + number_display_form(status_conference);
    default:
      return "";
  }
}

std::string private_mode_text(int64_t private_mode) {
  switch (private_mode) {
    case kPrivateKept:
      return "Don't touch PVT messages";
    case kPrivateToNode:
      return "PVT > PUB to NODE only";
    case kPrivateToHost:
      return "PVT > PUB to HOST only";
    case kPrivateBothWays:
      return "PVT > PUB both ways";
    default:
      return "";
  }
}

std::string fido_setup_text(int64_t fido_setup) {
  switch (fido_setup) {
    case kFidoNone:
      return "No fidonet systems in use";
    case kFidoNode:
      return "Node is Fidonet use fido tags for Incoming";
    case kFidoHost:
      return "Host is Fidonet use fido tags for Outgoing";
    case kFidoBoth:
      return "Both systems are Fidonet use fido tags";
    default:
      return "";
  }
}

std::string dupe_checking_text(int64_t dupe_checking, int64_t dupe_conference) {
  switch (dupe_checking) {
    case kDupesOff:
      return "OFF (faster)";
    case kDupesKillAll:
      return "Kill all Dupes";
    case kDupesSaveInbound:
      // This mode and the next one save inbound duplicates, so they alone name dupe_conference.
      return "Kill OutBound & Save InBound To#" + number_display_form(dupe_conference);
    case kDupesSaveInboundOnly:
      return "OFF for Out & Save In To Conf#" + number_display_form(dupe_conference);
    default:
      return "";
  }
}

std::string windows_text(int64_t windows) {
  switch (windows) {
    case kWindowOn:
      return "On";
    case kWindowOff:
      return "Off";
    // load_setup stores numbers without a range check, so a value that is neither constant can
    // arrive here.
    default:
      return "";
  }
}

}  // namespace tl
