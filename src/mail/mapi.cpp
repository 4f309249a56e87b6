// Builds the Simple MAPI message: recipients main first, then copies, then blind copies.
#include "mail/mapi.h"

#include "util/misc.h"

namespace varsel {

OwnedMapiMessage::OwnedMapiMessage(const std::string& subject, const std::string& body,
                                   const std::vector<std::string>* bcc,
                                   const std::vector<std::string>* cc,
                                   const std::vector<std::string>& to,
                                   const std::vector<std::string>* attachments) {
  struct Group {
    const std::vector<std::string>* list;
    MapiULong recipClass;
  };
  const Group groups[] = {{&to, MAPI_TO}, {cc, MAPI_CC}, {bcc, MAPI_BCC}};

  size_t count = 0;
  for (const Group& g : groups) count += g.list ? g.list->size() : 0;
  // Sized before any c_str() is taken: the vectors never grow afterwards, so the pointers hold.
  addresses_.reserve(count);
  recips_.reserve(count);
  for (const Group& g : groups) {
    if (!g.list) continue;
    for (const std::string& address : *g.list) {
      addresses_.push_back("SMTP:" + address);
      MapiRecipDesc r;
      r.ulRecipClass = g.recipClass;
      r.lpszName = address.c_str();
      r.lpszAddress = addresses_.back().c_str();
      recips_.push_back(r);
    }
  }

  if (attachments && !attachments->empty()) {
    paths_.reserve(attachments->size());
    names_.reserve(attachments->size());
    files_.reserve(attachments->size());
    for (const std::string& path : *attachments) {
      paths_.push_back(path);
      names_.push_back(FileNamePart(path));
      MapiFileDesc f;
      f.nPosition = static_cast<MapiULong>(-1);
      f.lpszPathName = paths_.back().c_str();
      f.lpszFileName = names_.back().c_str();
      files_.push_back(f);
    }
  }

  message_.lpszSubject = subject.empty() ? nullptr : subject.c_str();
  message_.lpszNoteText = body.empty() ? nullptr : body.c_str();
  message_.nRecipCount = static_cast<MapiULong>(recips_.size());
  message_.lpRecips = recips_.empty() ? nullptr : recips_.data();
  message_.nFileCount = static_cast<MapiULong>(files_.size());
  message_.lpFiles = files_.empty() ? nullptr : files_.data();
}

}  // namespace varsel
