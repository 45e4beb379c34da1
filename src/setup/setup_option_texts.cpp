#include "setup/setup_option_texts.h"

#include "text/numbers.h"

namespace tl {

std::string door_type_text(int64_t door_type) {
  switch (door_type) {
    case 1:
      return "Network Hostile.  Forward Outgoing Mail";
    case 2:
      return "Network Friendly. Add # Orig : To Net Msgs";
    case 3:
      return "Network Hostile.  Add # Orig : To Net Msgs";
    default:
      return "Network Friendly.";
  }
}

std::string status_save_text(int64_t status_save, int64_t status_conference) {
  switch (status_save) {
    case 0:
      return "Off";
    case 1:
      return "On | Post status msg in NODE cnf#" + number_display_form(status_conference);
    default:
      return "";
  }
}

std::string private_mode_text(int64_t private_mode) {
  switch (private_mode) {
    case 0:
      return "Don't touch PVT messages";
    case 1:
      return "PVT > PUB to NODE only";
    case 2:
      return "PVT > PUB to HOST only";
    case 3:
      return "PVT > PUB both ways";
    default:
      return "";
  }
}

std::string fido_setup_text(int64_t fido_setup) {
  switch (fido_setup) {
    case 0:
      return "No fidonet systems in use";
    case 1:
      return "Node is Fidonet use fido tags for Incoming";
    case 2:
      return "Host is Fidonet use fido tags for Outgoing";
    case 3:
      return "Both systems are Fidonet use fido tags";
    default:
      return "";
  }
}

std::string dupe_checking_text(int64_t dupe_checking, int64_t dupe_conference) {
  switch (dupe_checking) {
    case 0:
      return "OFF (faster)";
    case 1:
      return "Kill all Dupes";
    case 2:
      return "Kill OutBound & Save InBound To#" + number_display_form(dupe_conference);
    case 3:
      return "OFF for Out & Save In To Conf#" + number_display_form(dupe_conference);
    default:
      return "";
  }
}

std::string windows_text(int64_t windows) {
  switch (windows) {
    case 0:
      return "On";
    case 1:
      return "Off";
    default:
      return "";
  }
}

}  // namespace tl
