#pragma once
// What the program refuses in the company archive's connection settings
// before anything is sent: a password written into the URI (it would sit
// in kestro.conf in plain text, and in every copy of it), and a link whose
// server nobody checks (sslmode below verify-full) to a host other than
// this machine, unless the company has said in kestro.conf that it accepts
// that ("company_archive_insecure yes").

#include <string>
#include <vector>

namespace korsi::company {

inline constexpr const char* kInsecureArchiveKey = "company_archive_insecure";

// The settings that decide, as libpq will use them: the URI's own values,
// else libpq's environment variables (PGSSLMODE, PGHOST, PGHOSTADDR), else
// libpq's defaults.
struct LinkSettings {
  bool password = false;            // a password in the URI
  std::string sslmode = "prefer";   // libpq's default
  std::vector<std::string> hosts;   // empty: libpq's default, this machine
};

// From the keywords and values of a parsed URI (PQconninfoParse).
LinkSettings linkSettings(const std::vector<std::string>& keys, const std::vector<std::string>& values);

// The same from a URI or connection string as libpq reads it; the defaults
// for one it cannot read (libpq then refuses it with its own words).
LinkSettings uriLinkSettings(const std::string& uri);

// A Unix socket's folder, "localhost" or a loopback address: the link never
// leaves this machine.
bool isLocalHost(const std::string& host);

// Whether the server is checked: sslmode verify-full, or every host on this machine.
bool linkVerified(const LinkSettings& settings);

// Why the settings are refused (Russian, for the user); empty when they are not.
std::string linkProblem(const LinkSettings& settings, bool insecureAllowed);

// What the program says once a run when the company accepts unchecked links.
std::string insecureLinkNotice(const LinkSettings& settings);

}  // namespace korsi::company
