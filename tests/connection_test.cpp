#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "client/startup_configuration_lookup.h"
#include "delivery/endpoint_settings.h"
#include "delivery/exchange_echo.h"
#include "platform/core/tov_exception.h"
#include "platform/xml/xml_document.h"
#include "tests/test_support.h"

namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

// A program directory "bin" with a "configuration" folder beside it.
class EndpointSettingsTest : public ::testing::Test {
 protected:
  EndpointSettingsTest()
      : programDir(dir.write("bin/.keep", "")), inBin(dir.path() + "/bin") {}
  void settings(const std::string& xml) const {
    dir.write("configuration/mdproviderconf.xml", xml);
  }
  std::string address() const { return endpointAddress().c_str(); }

  TempDir dir;
  std::string programDir;
  test_support::ScopedWorkingDir inBin;
};

TEST_F(EndpointSettingsTest, DefaultsWithoutAFile) {
  EXPECT_EQ(address(), "http://localhost:8080/mdprovider");
}

TEST_F(EndpointSettingsTest, FirstHostAndPortAnywhereOverrideTheDefaults) {
  settings("<conf><port>9090</port></conf>");
  EXPECT_EQ(address(), "http://localhost:9090/mdprovider");
  settings("<conf><a><b><host>first</host></b></a><host>second</host></conf>");
  EXPECT_EQ(address(), "http://first:8080/mdprovider");
  settings("<conf><host/><port>not a number</port></conf>");
  EXPECT_EQ(address(), "http://localhost:not a number/mdprovider");
}

TEST_F(EndpointSettingsTest, BlanksAroundAValueAreNoPartOfIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"<c><host> 127.0.0.1 </host><port>\t8080 </port></c>",
       "http://127.0.0.1:8080/mdprovider"},
      {"<c>\n  <host>\n    provider.example.com\r\n  </host>\n</c>",
       "http://provider.example.com:8080/mdprovider"},
      // Blanks alone are no value: the default stays.
      {"<c><host>  </host><port>\n</port></c>",
       "http://localhost:8080/mdprovider"},
      // Blanks inside one are kept, for the address to refuse.
      {"<c><host>my host</host></c>", "http://my host:8080/mdprovider"},
  };
  for (const auto& [xml, expected] : cases) {
    settings(xml);
    EXPECT_EQ(address(), expected) << xml;
  }
}

TEST_F(EndpointSettingsTest, AFileThatCannotBeParsedThrows) {
  settings("<conf><host>x</conf>");
  EXPECT_EQ(test_support::failureOf([] { endpointAddress(); }),
            "Failed to parse \"../configuration/mdproviderconf.xml\" at line "
            "1, column 16: "
            "mismatched tag");
}

class StartupConfigurationTest : public ::testing::Test {
 protected:
  std::string lookup(bool alternate, std::string& errors) {
    ::testing::internal::CaptureStderr();
    const I18NString value = startupConfigurationValue(alternate);
    errors = ::testing::internal::GetCapturedStderr();
    return value.c_str();
  }
  TempDir dir;
};

TEST_F(StartupConfigurationTest, LooksUpEitherKey) {
  const ScopedEnv file(
      "MDPROVIDER_STARTUP_CONFIG",
      dir.write("startup.cfg",
                "# comment\n\nOther=x\nMDProviderConfiguration=a=b \r\n"
                "MDProviderAlternateConfiguration=alt\n"));
  std::string errors;
  EXPECT_EQ(lookup(false, errors), "a=b ");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(lookup(true, errors), "alt");
  EXPECT_EQ(errors, "");
}

TEST_F(StartupConfigurationTest, FailuresAreReportedWithoutALineEnd) {
  std::string errors;
  {
    const ScopedEnv file("MDPROVIDER_STARTUP_CONFIG",
                         dir.path() + "/missing.cfg");
    EXPECT_EQ(lookup(false, errors), "");
    EXPECT_EQ(errors, "Unable to read configuration file");
  }
  const ScopedEnv file("MDPROVIDER_STARTUP_CONFIG",
                       dir.write("s.cfg", "Other=1\n"));
  EXPECT_EQ(lookup(true, errors), "");
  EXPECT_EQ(errors, "Unable to read configuration file");
}

TEST_F(StartupConfigurationTest, DefaultFileIsBesideTheProgramsFolder) {
  const ScopedEnv unset("MDPROVIDER_STARTUP_CONFIG", "");
  dir.write("configuration/startup.cfg", "MDProviderConfiguration=found\n");
  dir.write("bin/.keep", "");
  const test_support::ScopedWorkingDir inBin(dir.path() + "/bin");
  std::string errors;
  EXPECT_EQ(lookup(false, errors), "found");
}

class ExchangeEchoTest : public ::testing::Test {
 protected:
  // Echoes with standard input "kz"; returns the console output and checks
  // that exactly one key was taken.
  std::string echo(const char* response) {
    TOVIDOM_Document request =
        TOVIDOM_DOMImplementation::getInstance()->createDocument();
    TOVIDOM_Element root = request->createElement("r");
    root->setAttribute("a", "1");
    request->appendChild(root);
    TOVIDOM_Node node = root;
    const test_support::ScopedStdin keys(dir.write("keys", "kz"));
    ::testing::internal::CaptureStdout();
    echoExchange(node, response);
    const std::string output = ::testing::internal::GetCapturedStdout();
    char rest = 0;
    EXPECT_EQ(::read(0, &rest, 1), 1);
    EXPECT_EQ(rest, 'z');
    return output;
  }
  TempDir dir;
};

TEST_F(ExchangeEchoTest, WritesRequestThenResponseThenThePrompt) {
  EXPECT_EQ(echo("<ok n=\"2\"/>"),
            "\n---->Request:\n<r a=\"1\"/>\n\n\n<----Response:\n<ok n=\"2\"/>"
            "\tPress any key to continue ...\n");
  EXPECT_EQ(echo(""),
            "\n---->Request:\n<r a=\"1\"/>\n\n\n<----Response:\n"
            "\tPress any key to continue ...\n");
}

TEST_F(ExchangeEchoTest, AMalformedResponseThrowsBeforeAnyOutput) {
  TOVIDOM_Node empty;
  ::testing::internal::CaptureStdout();
  EXPECT_NE(test_support::failureOf([&] { echoExchange(empty, "<ok>"); }),
            "<no failure>");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace

#include "delivery/provider_address.h"
#include "platform/http/http_address.h"

namespace {

TEST(ProviderAddressTest, CredentialsNeverShow) {
  // A value the run cannot use: nothing before its last '@' is shown, for
  // a password may hold what an address does not allow.
  EXPECT_EQ(addressWithoutCredentials("ftp://u:p#s/s@host:1/x"),
            "ftp://host:1/x");
  EXPECT_EQ(addressWithoutCredentials("bob:pa55@host/m"), "host/m");
  EXPECT_EQ(addressWithoutCredentials("localhost:8080"), "localhost:8080");
  EXPECT_TRUE(isHttpAddress("HTTPS://host/m"));
  EXPECT_FALSE(isHttpAddress("httpx://host/m"));
  // A usable one is read by the HTTP library, which says how to show it.
  platform::HttpAddress parts;
  std::string reason;
  ASSERT_TRUE(platform::readHttpAddress("http://bob:p%23ss@host:1/x?y=@z",
                                        parts, reason));
  EXPECT_EQ(parts.shown, "http://host:1/x?y=@z");
  EXPECT_EQ(parts.password, "p#ss");
  EXPECT_EQ(parts.passwordAsWritten, "p%23ss");
  EXPECT_FALSE(
      platform::readHttpAddress("http://bob:pa#ss@host:1/x", parts, reason));
}

}  // namespace
