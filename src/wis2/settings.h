// The [WIS2] section of OSTREL.CNF: where the desk announces its BUFR bulletins on the
// station's WIS2 node (an MQTT broker) and which folder the node's web server serves them from.
// Every value is checked when it is read; a value that fails keeps the publication off and
// gives a Russian message naming the key. Login and password never come from this file.
#pragma once

#include <string>
#include <vector>

#include "util/error.h"

#include "util/inifile.h"

namespace varsel {

struct Wis2Settings {
  bool enabled = false;      // Broker set and every value accepted
  std::string broker;        // as written, e.g. "mqtts://wis2.example.ru:8883"
  bool tls = true;           // mqtts://
  std::string host;          // without brackets for an IPv6 address
  int port = 8883;
  std::string caFile;        // absolute path (UTF-8) or empty: the system's certificate store
  std::string centreId;      // lower-case letters, digits and dashes
  std::string metadataId;    // UTF-8
  std::string topic;         // UTF-8, no wildcards or control characters
  std::string publishPath;   // absolute folder (UTF-8) ending in '/'
  std::string baseUrl;       // http(s) address of that folder, ending in '/'
  int timeoutSeconds = 30;   // the whole exchange with the broker

  // The dataset's discovery record (UTF-8). An empty title or description takes the default
  // with the station's index; the organization is required.
  std::string datasetTitle;
  std::string datasetDescription;
  std::string contactOrganization;
  std::string contactEmail;          // empty or one address
  std::string contactUrl;            // empty or an http(s) address
  std::vector<std::string> keywords;  // from a comma-separated list, blanks trimmed

  // Receipt from the Global Cache: its broker (empty: nobody listens), checked as Broker is.
  std::string cacheBroker;
  bool cacheTls = true;
  std::string cacheHost;
  int cachePort = 8883;
  std::string cacheCaFile;   // absolute path or empty: the system's certificate store
  std::string cacheTopic;    // a subscription filter (+ and # allowed as whole levels)
  int receiptMinutes = 60;   // a publication not received by then is reported
};

struct Wis2SettingsResult {
  Wis2Settings settings;  // settings.enabled false whenever `refused` is not empty
  // One error (kind Setting) per refused value, its text naming the key («[WIS2] Broker: …»),
  // its place the key; for the caller to show.
  std::vector<VarselError> refused;
};

// Reads [WIS2] from `ini` (Windows-1251 values). `configFolder` (with or without a final '/')
// is where a relative PublishPath or CAFile starts. An empty Broker leaves the feature off
// without a message.
Wis2SettingsResult ReadWis2Settings(const IniFile& ini, const std::string& configFolder);

// The topic used when [WIS2] Topic is not set.
std::string DefaultWis2Topic(const std::string& centreId);
// The Global Cache's topic used when [WIS2] CacheTopic is not set: cache/a/wis2/<centre-id>/#.
std::string DefaultWis2CacheTopic(const std::string& centreId);
// The topic the dataset's record is announced on: origin/a/wis2/<centre-id>/metadata.
std::string Wis2MetadataTopic(const std::string& centreId);
// The local part of a MetadataId urn:wmo:md:<centre-id>:<local-id>; empty for another form.
std::string Wis2LocalId(const std::string& metadataId);

}  // namespace varsel
