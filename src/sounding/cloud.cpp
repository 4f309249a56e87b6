// Validity test of the TEMP cloud group NhCLhCMCH.
#include "sounding/cloud.h"

namespace varsel {

bool CheckCloudGroup(const std::string& group) {
  if (group.size() != 5) return false;
  for (char c : group) {
    if (c != '/' && (c < '0' || c > '9')) return false;
  }
  const char nh = group[0], cl = group[1], cm = group[3], ch = group[4];
  if (nh == '/') return false;
  if (cl == '/' && (nh != '9' || cm != '/' || ch != '/')) return false;
  if (cm == '/' && ch != '/') return false;
  return true;
}

}  // namespace varsel
