/*
 * Reduces a connection URI to the few settings that decide whether the link is refused, and judges
 * them. uriLinkSettings parses the URI with PQconninfoParse and passes the keyword and value pairs
 * to linkSettings, which fills the gaps from libpq's environment variables. linkVerified and
 * isLocalHost decide whether the server is checked. linkProblem and insecureLinkNotice turn that
 * decision into the user's Russian text, naming only the hosts off this machine.
 */
#include "company_archive/link_safety.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace korsi::company {

namespace {

// An unset variable reads as empty, which is the same as the URI not giving it.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// "a,b,c" as libpq reads a list of hosts.
std::vector<std::string> hostList(const std::string& text) {
  // Empty pieces are kept: "a,,b" gives "a", "", "b", and "" gives one empty host, which
  // isLocalHost counts as this machine.
  std::vector<std::string> hosts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    hosts.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return hosts;
}

// Local hosts are left out. Both callers reach here only when linkVerified is false, so at least
// one remote host is named.
std::string hostsText(const LinkSettings& s) {
  std::string text;
  for (const std::string& h : s.hosts) {
    if (isLocalHost(h)) continue;
    text += (text.empty() ? "" : ", ") + h;
  }
  return text;
}

}  // namespace

LinkSettings linkSettings(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  LinkSettings s;
  std::string host;
  std::string hostaddr;
  std::string sslmode;
  // Pairs beyond the shorter vector are ignored. A repeated key overwrites the earlier value, so
  // the last one decides. A password keyword counts whatever its value.
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    if (keys[i] == "password") s.password = true;
    if (keys[i] == "host") host = values[i];
    if (keys[i] == "hostaddr") hostaddr = values[i];
    if (keys[i] == "sslmode") sslmode = values[i];
  }
  // The host variables are read only when the URI names neither host nor hostaddr.
  if (host.empty() && hostaddr.empty()) {
    host = environment("PGHOST");
    hostaddr = environment("PGHOSTADDR");
  }
  if (sslmode.empty()) sslmode = environment("PGSSLMODE");
  // With no sslmode anywhere, the struct's "prefer" stays.
  if (!sslmode.empty()) s.sslmode = sslmode;
  // libpq connects to hostaddr where it is given; host then only names the certificate.
  const std::string& reached = hostaddr.empty() ? host : hostaddr;
  // Nothing reached leaves hosts empty, which stands for libpq's default on this machine.
  if (!reached.empty()) s.hosts = hostList(reached);
  return s;
}

LinkSettings uriLinkSettings(const std::string& uri) {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(uri.c_str(), &error);
  if (error != nullptr) PQfreemem(error);
  // An unreadable URI yields the defaults ("prefer", no hosts), which linkVerified passes, so
  // libpq itself refuses it later.
  if (parsed == nullptr) return linkSettings(keys, values);
  for (const PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    keys.emplace_back(o->keyword);
    values.emplace_back(o->val);
  }
  PQconninfoFree(parsed);
  return linkSettings(keys, values);
}

bool isLocalHost(const std::string& host) {
  if (host.empty() || host.front() == '/' || host.front() == '@') return true;  // a socket, or the default one
  // A Windows socket folder: "C:\..." or "C:/...".
  if (host.size() > 2 && host[1] == ':' && (host[2] == '\\' || host[2] == '/')) return true;
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Only verify-full counts as checked; verify-ca or require to a remote host does not. Example:
// sslmode=require with hosts {"db.remote", "localhost"} returns false at the first host.
bool linkVerified(const LinkSettings& s) {
  if (s.sslmode == "verify-full") return true;
  for (const std::string& h : s.hosts) {
    if (!isLocalHost(h)) return false;
  }
  return true;
}

std::string linkProblem(const LinkSettings& s, bool insecureAllowed) {
  // The password rule is checked first and company_archive_insecure does not lift it.
  if (s.password) {
    return "Пароль в адресе архива компании (строка company_archive в kestro.conf) не принимается: храните его в "
           "файле паролей libpq — ~/.pgpass (на Windows %APPDATA%\\postgresql\\pgpass.conf) или в файле, "
           "который называет переменная PGPASSFILE или параметр passfile";
  }
  if (linkVerified(s) || insecureAllowed) return {};
  return "Соединение с сервером архива компании " + hostsText(s) + " не проверяет сервер (sslmode=" + s.sslmode +
         "): нужен sslmode=verify-full и сертификат центра компании (sslrootcert или ~/.postgresql/root.crt). "
         "Если компания сознательно принимает такое соединение, добавьте в kestro.conf строку «" +
         kInsecureArchiveKey + " yes»";
}

// Empty when the link is checked, so it says something only for an accepted unchecked link.
std::string insecureLinkNotice(const LinkSettings& s) {
  if (linkVerified(s)) return {};
  return "Внимание: соединение с сервером архива компании " + hostsText(s) + " не проверяет сервер (sslmode=" +
         s.sslmode + "), так разрешено строкой «" + kInsecureArchiveKey + " yes» в kestro.conf";
}

}  // namespace korsi::company
