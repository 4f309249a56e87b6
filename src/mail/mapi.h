// The Simple MAPI message shape, kept as our own structures: the layout matches the published
// one, so on Windows the same message goes to MAPISendMail unchanged, and elsewhere the mail
// clients read it. OwnedMapiMessage builds one from the caller's lists and frees it on every path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varsel {

using MapiULong = std::uint32_t;  // ULONG of the published interface (32 bits on Windows too)

inline constexpr MapiULong MAPI_ORIG = 0;
inline constexpr MapiULong MAPI_TO = 1;
inline constexpr MapiULong MAPI_CC = 2;
inline constexpr MapiULong MAPI_BCC = 3;

inline constexpr MapiULong MAPI_LOGON_UI = 0x00000001;
inline constexpr MapiULong MAPI_NEW_SESSION = 0x00000002;
inline constexpr MapiULong MAPI_DIALOG = 0x00000008;

// Results of MAPISendMail, plus -1 for a mail client that cannot be loaded.
inline constexpr int kMailClientNotLoaded = -1;
inline constexpr int SUCCESS_SUCCESS = 0;
inline constexpr int MAPI_USER_ABORT = 1;
inline constexpr int MAPI_E_FAILURE = 2;
inline constexpr int MAPI_E_LOGIN_FAILURE = 3;
inline constexpr int MAPI_E_INSUFFICIENT_MEMORY = 5;
inline constexpr int MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr int MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;
inline constexpr int MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr int MAPI_E_BAD_RECIPTYPE = 15;
inline constexpr int MAPI_E_INVALID_RECIPS = 25;

struct MapiRecipDesc {
  MapiULong ulReserved = 0;
  MapiULong ulRecipClass = 0;  // MAPI_TO, MAPI_CC or MAPI_BCC
  const char* lpszName = nullptr;
  const char* lpszAddress = nullptr;  // "SMTP:" + address
  MapiULong ulEIDSize = 0;
  void* lpEntryID = nullptr;
};

struct MapiFileDesc {
  MapiULong ulReserved = 0;
  MapiULong flFlags = 0;
  MapiULong nPosition = 0;  // 0xFFFFFFFF (-1): the client places the attachment
  const char* lpszPathName = nullptr;
  const char* lpszFileName = nullptr;
  void* lpFileType = nullptr;
};

struct MapiMessage {
  MapiULong ulReserved = 0;
  const char* lpszSubject = nullptr;   // null when the subject is empty
  const char* lpszNoteText = nullptr;  // null when the body is empty
  const char* lpszMessageType = nullptr;
  const char* lpszDateReceived = nullptr;
  const char* lpszConversationID = nullptr;
  MapiULong flFlags = 0;
  MapiRecipDesc* lpOriginator = nullptr;  // null: the client uses its own sender
  MapiULong nRecipCount = 0;
  MapiRecipDesc* lpRecips = nullptr;
  MapiULong nFileCount = 0;
  MapiFileDesc* lpFiles = nullptr;
};

// Flags for MAPISendMail: 11 with the interactive dialog, 0 without.
inline MapiULong SendMailFlags(bool dialog) {
  return dialog ? MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG : 0;
}

// A MapiMessage with its recipient and attachment arrays. It owns the "SMTP:" address copies,
// the attachment paths and names and both arrays; subject, body and recipient names point into
// the caller's strings, which must outlive it. Neither copied nor moved, so the pointers stay put.
class OwnedMapiMessage {
 public:
  OwnedMapiMessage(const std::string& subject, const std::string& body,
                   const std::vector<std::string>* bcc, const std::vector<std::string>* cc,
                   const std::vector<std::string>& to, const std::vector<std::string>* attachments);
  OwnedMapiMessage(const OwnedMapiMessage&) = delete;
  OwnedMapiMessage& operator=(const OwnedMapiMessage&) = delete;

  MapiMessage& message() { return message_; }
  const MapiMessage& message() const { return message_; }

 private:
  MapiMessage message_;
  std::vector<std::string> addresses_;
  std::vector<MapiRecipDesc> recips_;
  std::vector<std::string> paths_, names_;
  std::vector<MapiFileDesc> files_;
};

}  // namespace varsel
