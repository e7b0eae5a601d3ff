// Delivery to a provider: the built program against the stand-in provider,
// started on a free loopback port by each test.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "tests/stand_in_provider.h"
#include "tests/test_support.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;
using test_support::StandInProvider;
using test_support::TempDir;

const std::string kLog =
    "<log><transaction seq=\"1\"><a/></transaction>"
    "<transaction seq=\"2\"/><transaction seq=\"3\"/></log>";
const std::string kReplayConsole =
    "Transaction count: 3\n\n\nTransaction: 1\n\nTransaction: 2\n"
    "\nTransaction: 3\n";

std::set<int> connectionsOf(const std::vector<test_support::LoggedRequest>& r) {
  std::set<int> ports;
  for (const auto& request : r) ports.insert(request.peerPort);
  return ports;
}

// Standard error without the summary that ends every delivering run, once
// the summary has been checked against its expected counts.
std::string beforeSummary(const std::string& err, const std::string& counts) {
  const std::size_t start = err.rfind("Delivered ");
  if (start == std::string::npos) return err + "<no summary>";
  const std::string summary = err.substr(start);
  EXPECT_TRUE(std::regex_match(
      summary, std::regex("Delivered " + counts + " in [0-9]+\\.[0-9]{2} s\n")))
      << summary;
  return err.substr(0, start);
}

// The provider's answers with the time and id that differ from run to run,
// on the root in their formats, written as "T" and "I".
std::string masked(const std::string& answers) {
  static const std::regex kVolatile(
      " time=\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\."
      "[0-9]{3}Z\" id=\"[0-9a-f]{16}\"");
  return std::regex_replace(answers, kVolatile, " time=\"T\" id=\"I\"");
}

class DeliveryTest : public ::testing::Test {
 public:
  DeliveryTest() : program(test_support::installProgram(dir)) {
    dir.write("log.xml", kLog);
    dir.write("query.xml", "<query><select/></query>");
    dir.write("stylesheet.xml",
              "<xsl:stylesheet version=\"1.0\" xmlns:xsl="
              "\"http://www.w3.org/1999/XSL/Transform\"/>");
  }

  // Runs the program in its directory, delivering to `address` and tracing.
  RunResult run(const std::string& address, std::vector<std::string> args,
                RunOptions options = {}) {
    options.args = std::move(args);
    options.workingDir = dir.path();
    options.env.emplace_back("MDPROVIDER_TRACE", "requests.trace");
    if (!address.empty())
      options.env.emplace_back("MDPROVIDER_DELIVER", address);
    return test_support::runProgram(program, options);
  }
  std::vector<std::string> traced() const {
    return test_support::readTrace(dir.path() + "/requests.trace");
  }

  TempDir dir;
  std::string program;
};

TEST_F(DeliveryTest, AWholeRunGoesOutInOrderOnOneConnection) {
  StandInProvider provider(dir.path());
  std::size_t before = 0;
  std::set<int> earlier;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-t", "AC", "-c", "Sales", "-s", "log.xml"},
        {"-t", "MA", "-m", "Sales", "-s", "query.xml"},
        {"-t", "XS", "-m", "Sales", "-s", "stylesheet.xml"}}) {
    const RunResult result = run(provider.address(), args);
    EXPECT_EQ(result.status, 0) << args[1] << result.out << result.err;
    const std::string n = args[1] == "AC" ? "6" : "3";
    EXPECT_EQ(
        beforeSummary(result.err, n + " requests to " + provider.address() +
                                      ": " + n + " accepted, 0 rejected"),
        "");
    EXPECT_EQ(result.out, args[1] == "AC" ? kReplayConsole : "");
    const std::vector<std::string> bodies = provider.bodies();
    const std::vector<std::string> sent(bodies.begin() + before, bodies.end());
    EXPECT_EQ(sent, traced()) << args[1];
    const auto requests = provider.requests();
    const std::set<int> ports = connectionsOf(
        {requests.begin() + static_cast<long>(before), requests.end()});
    EXPECT_EQ(ports.size(), 1u) << args[1];
    EXPECT_EQ(earlier.count(*ports.begin()), 0u) << "a connection per run";
    earlier.insert(ports.begin(), ports.end());
    before = bodies.size();
  }
  EXPECT_EQ(before, 6u + 3u + 3u);
}

TEST_F(DeliveryTest, AClosedConnectionIsReopenedButARequestNeverSentTwice) {
  {
    // Closed by the provider after answering request 2: a new connection.
    StandInProvider provider(dir.path(), {"--close-after", "2"});
    const RunResult result =
        run(provider.address(), {"-t", "AC", "-c", "P", "-s", "log.xml"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(provider.bodies(), traced());
    const auto requests = provider.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].peerPort, requests[1].peerPort);
    EXPECT_NE(requests[1].peerPort, requests[2].peerPort);
    EXPECT_EQ(connectionsOf(requests).size(), 2u);
  }
  {
    // Dropped without an answer on a reused connection: libcurl would send
    // it again on a new one unless that second send is refused.
    StandInProvider provider(dir.path(), {"--drop", "3"});
    const RunResult result =
        run(provider.address(), {"-t", "AC", "-c", "P", "-s", "log.xml"});
    EXPECT_EQ(result.status, 1);
    const std::string failure =
        "Failed to deliver the request to " + provider.address() +
        ": the connection closed before an answer came; the request may "
        "have reached the provider and is not sent again\n";
    EXPECT_EQ(result.out.rfind("Transaction count: 3\n\n\nTransaction: 1\n"
                               "\nTransaction: 2\n" +
                                   failure,
                               0),
              0u)
        << result.out;
    EXPECT_EQ(provider.bodies().size(), 3u) << "sent once, nothing after";
    EXPECT_EQ(traced().size(), 3u);
  }
}

TEST_F(DeliveryTest, CredentialsTheProviderDidNotAskForChangeNothing) {
  // The stand-in asks for no login and answers a body that is not an
  // envelope 400: the empty probe that opens an NTLM or Digest handshake
  // too. That answer decides nothing; each body goes once.
  StandInProvider provider(dir.path());
  for (const char* scheme : {"NTLM", "Digest"}) {
    const RunResult result =
        run(provider.address(), {"-t", "AC", "-c", scheme, "-s", "log.xml",
                                 "-u", "tester", "-p", "pw", "-x", scheme});
    EXPECT_EQ(result.status, 0) << scheme << result.out << result.err;
    EXPECT_EQ(result.out, kReplayConsole) << scheme;
  }
  std::vector<std::string> bodies = provider.bodies();
  bodies.erase(std::remove(bodies.begin(), bodies.end(), ""), bodies.end());
  ASSERT_EQ(bodies.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(bodies.begin() + 6, bodies.end()),
            traced());
}

TEST_F(DeliveryTest, RejectionsKeepTheRunsCourseAndFailTheStatus) {
  StandInProvider provider(dir.path(),
                           {"--status", "5:500", "--status", "7:302"});
  // An unknown project: the open is refused, the run goes on.
  RunResult result =
      run(provider.address(), {"-t", "MA", "-m", "Missing", "-s", "query.xml"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Unable to open the model.\n");
  const std::string to = " requests to " + provider.address() + ": ";
  EXPECT_EQ(beforeSummary(result.err, "3" + to + "0 accepted, 3 rejected"),
            "Rejected by the provider: project open (HTTP 404): no such "
            "project\n"
            "Rejected by the provider: ma query (HTTP 409): project not open\n"
            "Rejected by the provider: project close (HTTP 409): project not "
            "open\n");

  // Request 5, the first transaction, is refused: the replay ends there
  // without the end-of-replay request, and the project is closed.
  result = run(provider.address(), {"-t", "AC", "-c", "P", "-s", "log.xml"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Transaction count: 3\n\n\nTransaction: 1\n");
  EXPECT_EQ(beforeSummary(result.err, "3" + to + "2 accepted, 1 rejected"),
            "Rejected by the provider: action execute (HTTP 500): refused as "
            "told\n");
  const std::vector<std::string> sent = traced();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2],
            "<mdprovider type=\"project\" action=\"close\" model=\"P\"/>");

  // Request 7, a redirect: refused, not followed.
  result = run(provider.address(), {"-t", "none", "-m", "P", "-s", "log.xml"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Unable to open the model.\n");
  EXPECT_EQ(beforeSummary(result.err, "2" + to + "0 accepted, 2 rejected"),
            "No test is run: -t \"none\" names none of AC, MA, XS (letters "
            "are case-sensitive)\n"
            "Rejected by the provider: project open (HTTP 302): refused as "
            "told\n"
            "Rejected by the provider: project close (HTTP 409): project not "
            "open\n");
  EXPECT_EQ(provider.requests().size(), 8u);

  // A provider that wants a login, from a run that gives none: what it asks
  // for, once, and how to give it.
  StandInProvider guarded(dir.path(), {"--basic", "alice:s3cret"});
  result = run(guarded.address(), {"-t", "MA", "-c", "P", "-s", "query.xml"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(beforeSummary(result.err, "3 requests to " + guarded.address() +
                                          ": 0 accepted, 3 rejected"),
            "Rejected by the provider: project create (HTTP 401)\n"
            "The provider asks for credentials (Basic); -u and -p give them\n"
            "Rejected by the provider: ma query (HTTP 401)\n"
            "Rejected by the provider: project close (HTTP 401)\n");
  result = run(guarded.address(),
               {"-c", "P", "-u", "alice", "-p", "s3cret", "-x", "Basic"});
  EXPECT_EQ(result.status, 0) << result.err;
}

// Runs the replay of log.xml, doing `change` to the log once the provider
// holds request `held` and keeps its answer back: a timer would race a slow
// start under wine.
RunResult replayChangedAt(DeliveryTest& test, long held,
                          const std::function<void(const std::string&)>& change,
                          StandInProvider& provider) {
  std::atomic<bool> ended{false};
  std::thread changer([&] {
    while (provider.requests().size() < static_cast<std::size_t>(held) &&
           !ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    change(test.dir.path() + "/log.xml");
  });
  RunResult result =
      test.run(provider.address(), {"-t", "AC", "-c", "P", "-s", "log.xml"});
  ended = true;
  changer.join();
  return result;
}

TEST_F(DeliveryTest, ALogThatChangesWhileItIsReplayedEndsTheRun) {
  // Larger than one piece of reading and than what the replay reads ahead
  // of the request in flight (a mebibyte), so that it reads on after the
  // change; large transactions, so that few are sent before the next piece.
  // One byte of the last transaction changes in place: the size and, to the
  // second, the time may stay as they were.
  const std::string transaction = "<transaction seq='1'><data>" +
                                  std::string(20'000, 'x') +
                                  "</data></transaction>";
  std::string log = "<log>";
  while (log.size() < 3'000'000) log += transaction;
  dir.write("log.xml", log + "</log>");
  StandInProvider provider(dir.path(), {"--delay", "2:3000"});
  const RunResult result = replayChangedAt(
      *this, 2,
      [&log](const std::string& path) {
        std::fstream file(path,
                          std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(log.size() - 100));
        file.put('y');
      },
      provider);
  EXPECT_EQ(result.status, 1);
  const std::string lastLine =
      "The action log \"log.xml\" changed while it was replayed\n";
  ASSERT_GE(result.out.size(), lastLine.size());
  EXPECT_EQ(result.out.substr(result.out.size() - lastLine.size()), lastLine);
  // Neither the end of the replay nor the close went out.
  const std::vector<std::string> bodies = provider.bodies();
  EXPECT_EQ(std::count_if(bodies.begin(), bodies.end(),
                          [](const std::string& body) {
                            return body.find("action=\"execute\"") ==
                                   std::string::npos;
                          }),
            1);
}

TEST_F(DeliveryTest, ALogTouchedAfterItWasReadIsNoFault) {
  // Appended to, and so touched, while its last transaction is delivered:
  // the replay has read all it sends, and the run goes to its end.
  StandInProvider provider(dir.path(), {"--delay", "4:1500"});
  const RunResult result = replayChangedAt(
      *this, 4,
      [](const std::string& path) {
        std::ofstream(path, std::ios::app) << "<!-- appended -->";
      },
      provider);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, kReplayConsole);
  EXPECT_EQ(provider.bodies(), traced());
  EXPECT_EQ(traced().size(), 6u);
}

TEST_F(DeliveryTest, NoWholeAnswerIsAFailureThatEndsTheRun) {
  const std::string nowhere =
      "http://127.0.0.1:" + std::to_string(test_support::unusedPort()) +
      "/mdprovider";
  StandInProvider slow(dir.path(), {"--delay", "1:2500"});
  TempDir other;
  StandInProvider dropping(other.path(), {"--drop", "1", "--garbage", "2"});
  struct Case {
    std::string address;  // as given
    std::string shown;    // as the message shows it
    const char* reason;
  };
  const Case cases[] = {
      {nowhere, nowhere, "Couldn't connect to server"},
      {"http://user:s3cret@" + nowhere.substr(7), nowhere,
       "Couldn't connect to server"},
      {slow.address(), slow.address(), "timed out"},
      {dropping.address(), dropping.address(), "Empty reply from server"},
      {dropping.address(), dropping.address(), "HTTP/0.9"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.env.emplace_back("MDPROVIDER_TIMEOUT", "1");
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run(c.address, {"-c", "P"}, options);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, 1) << c.reason;
    const std::string head =
        "Failed to deliver the request to " + c.shown + ": ";
    EXPECT_EQ(result.out.rfind(head, 0), 0u) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    EXPECT_NE(result.out.find(c.reason), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(traced().size(), 1u) << "no request after the failure";
    EXPECT_LT(took, std::chrono::seconds(3)) << c.reason;
  }
}

TEST_F(DeliveryTest, CredentialsGoAsTheNamespaceSays) {
  const std::string password = "pa55-w0rd";
  StandInProvider basic(dir.path(), {"--basic", "tester:" + password});
  RunOptions kept;
  kept.env.emplace_back("MDPROVIDER_RESPONSES", "answers.bin");
  RunResult result = run(basic.address(),
                         {"-t", "MA", "-c", "P", "-s", "query.xml", "-u",
                          "tester", "-p", password, "-x", "bAsIc"},
                         kept);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // Sent with the first request, not after a challenge.
  ASSERT_EQ(basic.requests().size(), 3u);
  for (const auto& request : basic.requests()) {
    EXPECT_EQ(request.authorization, "Basic dGVzdGVyOnBhNTUtdzByZA==");
  }
  for (const std::string& seen :
       {result.out, result.err,
        test_support::readFile(dir.path() + "/requests.trace"),
        test_support::readFile(dir.path() + "/answers.bin")}) {
    EXPECT_EQ(seen.find(password), std::string::npos);
  }
  result = run(basic.address(),
               {"-c", "Q", "-u", "tester", "-p", "wrong", "-x", "Basic"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Unable to open the model.\n");

  // Without a user name nothing is sent, whatever -p and -x hold.
  TempDir other;
  StandInProvider ntlm(other.path(), {"--ntlm"});
  result = run(ntlm.address(), {"-c", "P", "-p", password, "-x", "Kerberos"});
  EXPECT_EQ(ntlm.requests().at(0).authorization, "-");
  // A user name with the default namespace starts the NTLM handshake.
  result = run(ntlm.address(), {"-c", "P", "-u", "tester", "-p", password});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ntlm.requests().at(2).authorization.rfind("NTLM TlRMTVNTUAAB", 0),
            0u)
      << ntlm.requests().at(2).authorization;
  const std::size_t seen = ntlm.requests().size();
  result = run(ntlm.address(), {"-c", "P", "-u", "tester", "-x", "Kerberos"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "The authentication namespace \"Kerberos\" is none of NTLM, "
            "Negotiate, Digest, Basic\nCould not initialize the client");
  EXPECT_EQ(ntlm.requests().size(), seen);
}

TEST_F(DeliveryTest, AnswersCanBeKeptAndStepped) {
  StandInProvider provider(dir.path(), {"--status", "2:500"});
  RunOptions options;
  options.env.emplace_back("MDPROVIDER_RESPONSES", "answers.bin");
  options.env.emplace_back("MDPROVIDER_ECHO", "1");
  options.input = "abc";
  const RunResult result = run(
      provider.address(), {"-t", "MA", "-c", "P", "-s", "query.xml"}, options);
  EXPECT_EQ(result.status, 1);
  const std::string created =
      "<answer type=\"project\" action=\"create\" status=\"ok\" time=\"T\" "
      "id=\"I\"/>";
  const std::string closed =
      "<answer type=\"project\" action=\"close\" status=\"ok\" time=\"T\" "
      "id=\"I\"/>";
  std::vector<std::string> answers =
      test_support::readTrace(dir.path() + "/answers.bin");
  for (std::string& answer : answers) answer = masked(answer);
  EXPECT_EQ(answers,
            (std::vector<std::string>{created, "refused as told", closed}));
  EXPECT_EQ(
      masked(result.out),
      "\n---->Request:\n"
      "<mdprovider type=\"project\" action=\"create\" model=\"P\"/>\n\n"
      "\n<----Response:\n" +
          created +
          "\tPress any key to continue ...\n"
          "\n---->Request:\n"
          "<mdprovider type=\"ma\" action=\"query\" model=\"P\">"
          "<query><select/></query></mdprovider>\n\n"
          "\n<----Response:\nrefused as told\tPress any key to continue ...\n"
          "\n---->Request:\n"
          "<mdprovider type=\"project\" action=\"close\" model=\"P\"/>\n\n"
          "\n<----Response:\n" +
          closed + "\tPress any key to continue ...\n");
}

TEST_F(DeliveryTest, AnAnswerThatCannotBeKeptIsStillCounted) {
  if (!test_support::hasFullDevice()) GTEST_SKIP() << "no /dev/full here";
  StandInProvider provider(dir.path());
  RunOptions full;
  full.env.emplace_back("MDPROVIDER_RESPONSES", "/dev/full");
  const RunResult result =
      run(provider.address(), {"-t", "AC", "-c", "P", "-s", "log.xml"}, full);
  // The create went and was answered: a rerun with -c would be refused, so
  // the summary must not say that nothing reached the provider.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(result.out,
            "Failed to write \"/dev/full\": No space left on device\n");
  EXPECT_EQ(beforeSummary(result.err, "1 requests to " + provider.address() +
                                          ": 1 accepted, 0 rejected"),
            "");
}

TEST_F(DeliveryTest, TheExamplesBuildAModelThatTheScriptsRead) {
  for (const char* name :
       {"action_log.xml", "ma_query.xml", "stylesheet.xml"}) {
    dir.write(name, test_support::readFile(std::string(KES_EXAMPLES_DIR) + "/" +
                                           name));
  }
  // Request 3, the second transaction, is answered with a value changed.
  StandInProvider provider(dir.path(), {"--differ", "3"});
  RunOptions kept;
  kept.env.emplace_back("MDPROVIDER_RESPONSES", "answers.bin");
  const auto answers = [this] {
    return test_support::readTrace(dir.path() + "/answers.bin");
  };
  const std::string to = " requests to " + provider.address() + ": ";
  RunResult result =
      run(provider.address(),
          {"-t", "AC", "-c", "Demo", "-s", "action_log.xml"}, kept);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(beforeSummary(result.err, "7" + to + "7 accepted, 0 rejected"), "");
  ASSERT_EQ(answers().size(), 7u);
  EXPECT_NE(answers()[2].find(">Sales region (changed)<"), std::string::npos)
      << answers()[2];
  EXPECT_NE(answers()[4].find("<object id=\"Obsolete\" deleted=\"true\"/>"),
            std::string::npos)
      << answers()[4];

  result = run(provider.address(),
               {"-t", "MA", "-m", "Demo", "-s", "ma_query.xml"}, kept);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(answers().size(), 3u);
  EXPECT_NE(answers()[1].find("<object id=\"Region\" type=\"Dimension\">"
                              "<property name=\"caption\">Sales region<"),
            std::string::npos)
      << answers()[1];

  result = run(provider.address(),
               {"-t", "XS", "-m", "Demo", "-s", "stylesheet.xml"}, kept);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(answers().size(), 3u);
  EXPECT_NE(
      answers()[1].find(
          "<outline model=\"Demo\"><item id=\"Region\" type=\"Dimension\" "
          "caption=\"Sales region\"><item id=\"Country\" type=\"Level\"/>"
          "</item></outline>"),
      std::string::npos)
      << answers()[1];
}

// MDPROVIDER_DELIVER=1 says which settings file it read: the one the
// working directory gives, or else the one beside the program's folder, as
// the Windows package lays it out, also for a program started from PATH.
TEST_F(DeliveryTest, DeliveringToOneNamesTheSettingsFileItRead) {
  StandInProvider provider(dir.path());
  const std::string port = std::to_string(provider.port());
  TempDir root;   // root/bin/ the program, root/configuration/ its settings
  TempDir other;  // other/work/ a working folder, other/configuration/
  root.write("configuration/mdproviderconf.xml",
             "<c>\n  <host> 127.0.0.1 </host>\n  <port>\n    " + port +
                 "\n  </port>\n</c>\n");
  const std::string installed =
      root.path() + "/bin/" +
      std::filesystem::path(program).filename().string();
  std::filesystem::create_directories(root.path() + "/bin");
  std::filesystem::copy_file(program, installed);
  other.write("work/.keep", "");
  const std::string rootFile = test_support::shownPath(
      root.path() + "/configuration/mdproviderconf.xml");
  const std::string otherFile = test_support::shownPath(
      other.path() + "/configuration/mdproviderconf.xml");
  const std::string address = "http://127.0.0.1:" + port + "/mdprovider";
  const struct {
    const char* what;
    bool bare;  // started by its bare name from PATH, in other/work/
    std::string otherSettings;  // other/configuration/'s, when not empty
    std::string line;
  } cases[] = {
      {"by path", false, "", address + " (from \"" + rootFile + "\")"},
      {"from PATH", true, "", address + " (from \"" + rootFile + "\")"},
      {"from PATH, the working folder's first", true,
       "<c><host>127.0.0.1</host><port>" + port + "</port></c>",
       address + " (from \"" + otherFile + "\")"},
  };
  int project = 0;
  for (const auto& c : cases) {
    std::filesystem::remove_all(other.path() + "/configuration");
    if (!c.otherSettings.empty()) {
      other.write("configuration/mdproviderconf.xml", c.otherSettings);
    }
    RunOptions options;
    options.args = {"-t", "AC", "-c", "P" + std::to_string(++project)};
    options.workingDir = other.path() + "/work";
    options.env = {{"MDPROVIDER_DELIVER", "1 "}};
    if (c.bare) {
      options.argv0 = std::filesystem::path(program).filename().string();
    }
    const RunResult result = test_support::runProgram(installed, options);
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(beforeSummary(result.err, "2 requests to " + address +
                                            ": 2 accepted, 0 rejected"),
              "Delivering to " + c.line + "\n")
        << c.what;
  }
  // A value that cannot be used names the file it stands in.
  root.write("configuration/mdproviderconf.xml",
             "<c><host>127.0.0.1</host><port>80a</port></c>");
  RunOptions options;
  options.args = {"-c", "P"};
  options.env = {{"MDPROVIDER_DELIVER", "1"}};
  RunResult result = test_support::runProgram(installed, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "\"" + rootFile +
                "\" gives an address that cannot be read (Port number was "
                "not a decimal number between 0 and 65535): "
                "http://127.0.0.1:80a/mdprovider\nCould not initialize the "
                "client");
  // One the parser refuses, named whole.
  root.write("configuration/mdproviderconf.xml", "<c><host>127.0.0.1</host>");
  result = test_support::runProgram(installed, options);
  EXPECT_EQ(result.err, "Failed to parse \"" + rootFile +
                            "\" at line 1, column 26: no element found\nCould "
                            "not initialize the client");
  // No file anywhere: the default, and the files looked for.
  std::filesystem::remove(root.path() + "/configuration/mdproviderconf.xml");
  std::filesystem::remove_all(other.path() + "/configuration");
  options.env.emplace_back("MDPROVIDER_TIMEOUT", "2");
  options.workingDir = other.path() + "/work";
  options.argv0 = std::filesystem::path(program).filename().string();
  result = test_support::runProgram(installed, options);
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "Delivering to http://localhost:8080/mdprovider (the default: no "
            "\"" +
                otherFile + "\" or \"" + rootFile + "\" was found)");
}

TEST_F(DeliveryTest, SettingsAndTheirAbsence) {
  StandInProvider provider(dir.path());
  // "1": the address of the settings file beside the program's folder.
  TempDir root;
  const std::string inner = root.path() + "/bin";
  root.write("configuration/mdproviderconf.xml",
             "<settings><host>127.0.0.1</host><port>" +
                 std::to_string(provider.port()) + "</port></settings>");
  root.write("bin/log.xml", kLog);
  RunOptions options;
  options.env.emplace_back("MDPROVIDER_DELIVER", "1");
  options.args = {"-t", "AC", "-c", "P", "-s", "log.xml"};
  std::filesystem::copy_file(program, inner + "/KesMDProviderClient");
  RunResult result =
      test_support::runProgram(inner + "/KesMDProviderClient", options);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(provider.requests().size(), 6u);

  const std::pair<const char*, std::string> unusable[] = {
      {"ftp://user:s3cret@host/x",
       "MDPROVIDER_DELIVER=\"ftp://host/x\" is neither 1 nor an http:// or "
       "https:// address"},
      {"localhost:8080",
       "MDPROVIDER_DELIVER=\"localhost:8080\" is neither 1 "
       "nor an http:// or https:// address"},
      // A password may hold what an address does not allow unencoded:
      // nothing before the last '@' is shown, nor an address that cannot
      // be read.
      {"bob:pa55@127.0.0.1/m",
       "MDPROVIDER_DELIVER=\"127.0.0.1/m\" is neither 1 nor an http:// or "
       "https:// address"},
      {"http://bob:pa#ss@127.0.0.1:9/m",
       "MDPROVIDER_DELIVER holds an address that cannot be read (Port number "
       "was not a decimal number between 0 and 65535): a user name or "
       "password in it writes the characters / ? # @ : % as %XX"}};
  for (const auto& [value, message] : unusable) {
    result = run(value, {"-c", "P"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, message + "\nCould not initialize the client");
  }
  const std::pair<const char*, bool> timeouts[] = {
      {"0", false},
      {"-5", false},
      {"1.5", false},
      {"abc", false},
      {"99999999999", true},
      {"2147484", true},
      {"12345678901234567890", true}};
  for (const auto& [timeout, tooLarge] : timeouts) {
    RunOptions bad;
    bad.env.emplace_back("MDPROVIDER_TIMEOUT", timeout);
    result = run(provider.address(), {"-c", "P"}, bad);
    EXPECT_EQ(result.status, 1);
    const std::string why =
        tooLarge ? "more than 2147483 seconds, the most it may be"
                 : "not a positive whole number of seconds";
    EXPECT_EQ(result.err, "MDPROVIDER_TIMEOUT=\"" + std::string(timeout) +
                              "\" is " + why +
                              "\nCould not initialize the client");
  }
  RunOptions huge;
  huge.env.emplace_back("MDPROVIDER_ANSWER_LIMIT", "1000000000");
  result = run(provider.address(), {"-c", "P"}, huge);
  EXPECT_EQ(result.err,
            "MDPROVIDER_ANSWER_LIMIT=\"1000000000\" is more than 999999999 "
            "MiB, the most it may be\nCould not initialize the client");
  // cmd's `set` keeps a blank typed before the end of the line.
  RunOptions blanks;
  blanks.env = {{"MDPROVIDER_TIMEOUT", " 30\t"},
                {"MDPROVIDER_RESPONSES", "answers.bin "}};
  result = run(provider.address(), {"-c", "Blanks"}, blanks);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/answers.bin"));
  std::filesystem::remove(dir.path() + "/answers.bin");
  // Without delivery the other settings change nothing and nothing is sent.
  RunOptions off;
  off.env = {{"MDPROVIDER_TIMEOUT", "abc"},
             {"MDPROVIDER_RESPONSES", "answers.bin"},
             {"MDPROVIDER_ECHO", "1"}};
  result = run("", {"-t", "AC", "-c", "P", "-s", "log.xml"}, off);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kReplayConsole);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/answers.bin"));
  EXPECT_EQ(provider.requests().size(), 6u + 2u);  // + the run with blanks
}

}  // namespace
