// The connection settings the program refuses before anything is sent: a
// password in the URI, a server nobody checks on another machine.
#include "company_archive/link_safety.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "company_archive/pg_connection.h"

namespace korsi::company {
namespace {

struct LinkCase {
  const char* uri;
  bool refused;            // without company_archive_insecure
  bool noticeWhenAllowed;  // with it: the once-a-run notice
};

class LinkCases : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkCases, RefusedOrNoticedAsTheRuleSays) {
  const LinkCase& c = GetParam();
  const LinkSettings settings = uriLinkSettings(c.uri);
  EXPECT_EQ(!linkProblem(settings, false).empty(), c.refused) << linkProblem(settings, false);
  EXPECT_EQ(!insecureLinkNotice(settings).empty(), c.noticeWhenAllowed);
  if (!settings.password) {
    EXPECT_EQ(linkProblem(settings, true), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Uris, LinkCases,
    ::testing::Values(LinkCase{"postgresql://anna@archive.example/korsi7?sslmode=verify-full", false, false},
                      LinkCase{"postgresql://anna@archive.example/korsi7", true, true},  // libpq's "prefer"
                      LinkCase{"postgresql://anna@archive.example/korsi7?sslmode=require", true, true},
                      LinkCase{"postgresql://anna@archive.example/korsi7?sslmode=verify-ca", true, true},
                      LinkCase{"postgresql://anna@archive.example/korsi7?sslmode=disable", true, true},
                      // One remote host among local ones is enough to refuse.
                      LinkCase{"postgresql://anna@localhost,archive.example/korsi7?sslmode=require", true, true},
                      // hostaddr is where libpq goes; host then only names the certificate.
                      LinkCase{"host=localhost hostaddr=10.0.0.5 dbname=korsi7 sslmode=require", true, true},
                      LinkCase{"host=archive.example dbname=korsi7 sslmode=prefer", true, true},
                      // This machine: nobody between to check against.
                      LinkCase{"postgresql://anna@localhost/korsi7", false, false},
                      LinkCase{"postgresql://anna@127.0.0.1:5433/korsi7?sslmode=disable", false, false},
                      LinkCase{"postgresql://anna@[::1]/korsi7", false, false},
                      LinkCase{"postgresql://anna@/korsi7?host=/var/run/postgresql", false, false},
                      LinkCase{"postgresql:///korsi7", false, false},
                      // A password is refused whatever the company accepts.
                      LinkCase{"postgresql://anna:secret@archive.example/korsi7?sslmode=verify-full", true, false},
                      LinkCase{"postgresql://anna@localhost/korsi7?password=secret", true, false}));

TEST(LinkSafety, APasswordInTheUriNamesLibpqsPasswordFileAndNothingIsSent) {
  // A host that does not resolve: were anything tried, the failure would be another.
  PgConnection db("postgresql://anna:secret@archive.invalid/korsi7?sslmode=verify-full", {true, {}});
  EXPECT_EQ(db.failure().kind, FailureKind::Login);
  EXPECT_NE(db.failure().message.find("pgpass"), std::string::npos) << db.failure().message;
  EXPECT_NE(db.failure().message.find("PGPASSFILE"), std::string::npos) << db.failure().message;
  EXPECT_EQ(db.failure().message.find("secret"), std::string::npos) << db.failure().message;
}

TEST(LinkSafety, AnUncheckedLinkIsRefusedNamingTheWayOutUnlessTheCompanyAcceptsIt) {
  const std::string uri = "postgresql://anna@archive.invalid/korsi7?sslmode=require";
  PgConnection refused(uri);
  EXPECT_EQ(refused.failure().kind, FailureKind::Certificate);
  EXPECT_NE(refused.failure().message.find("verify-full"), std::string::npos) << refused.failure().message;
  EXPECT_NE(refused.failure().message.find("company_archive_insecure yes"), std::string::npos);
  // Accepted, it is tried: the name does not resolve, so the server is not reached.
  PgConnection tried(uri, {true, {}});
  EXPECT_EQ(tried.failure().kind, FailureKind::Unreachable) << tried.failure().message;
}

void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

TEST(LinkSafety, LibpqsEnvironmentCountsWhereTheUriIsSilent) {
  const char* before = std::getenv("PGSSLMODE");
  const std::string saved = before != nullptr ? before : "";
  setEnvironment("PGSSLMODE", "require");
  EXPECT_FALSE(linkProblem(uriLinkSettings("postgresql://anna@archive.example/korsi7"), false).empty());
  setEnvironment("PGSSLMODE", "verify-full");
  EXPECT_EQ(linkProblem(uriLinkSettings("postgresql://anna@archive.example/korsi7"), false), "");
  // The URI's own word wins.
  EXPECT_FALSE(linkProblem(uriLinkSettings("postgresql://anna@archive.example/korsi7?sslmode=prefer"), false).empty());
  setEnvironment("PGSSLMODE", before != nullptr ? saved.c_str() : nullptr);
}

}  // namespace
}  // namespace korsi::company
