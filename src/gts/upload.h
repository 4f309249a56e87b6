// Delivery of one bulletin file to the GTS hub with libcurl: the file is uploaded under its lock
// name and then renamed to its final name, so the hub never picks up a part of it. The hub's
// certificate (FTPS) or host key (SFTP, against known_hosts) is always verified; the password
// comes only from .netrc. What happened comes back as a value, never as a box.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "gts/settings.h"
#include "util/error.h"

namespace varsel {

// Uploads `bytes` as `name` (a name IsGtsFileName accepts) into the hub's folder. Nothing when
// the rename to `name` succeeded: the bulletin is delivered. Otherwise the failure, kind Mail
// (code 2), its place the hub's address without credentials, and its errorCode what a retry may
// do:
//   Unreachable, Timeout, RefusedTemporary — nothing under the final name: a passing failure;
//   LoginRefused, Certificate, RefusedPermanent — refused for good, until the settings change;
//   OutcomeUnknown — the rename was sent and its answer never came: the hub may have the file;
//   Cancelled — `cancelled` was set during the transfer.
std::optional<VarselError> UploadToHub(const GtsSettings& settings, const std::string& name,
                                       std::string_view bytes,
                                       const std::atomic<bool>* cancelled = nullptr);

// What a look at the hub after a broken rename found of a file.
enum class RemoteFile { Present, Absent, Unknown };

// The outcome of an SFTP upload whose rename failed or whose connection broke once the whole
// file had been sent, from what a fresh connection finds of the lock name and the final name:
// None (delivered: the final name is there and the lock name gone), a passing failure
// (RefusedTemporary after a refused rename, Unreachable after a broken connection: the file is
// still under its lock name), RefusedPermanent (both names there: the hub keeps a file of that
// name and will not replace it), or OutcomeUnknown (anything else).
ErrorCode SftpRenameOutcome(bool renameRefused, RemoteFile lock, RemoteFile final);

}  // namespace varsel
