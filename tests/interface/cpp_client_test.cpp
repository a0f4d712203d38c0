// The C++ client against `qor --serve` with the echo services: typed methods and calls by name
// carry strings and integers unchanged over TCP and the Unix socket, the methods that are not
// implemented answer 3, and a call whose values do not fit the table is refused before it is sent.
// The token comes from the file named to connect, VELMORA_TOKEN or VELMORA_TOKEN_FILE; a wrong or
// missing one is refused "not authenticated".
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "clients/cpp/velmora_client.h"

namespace {

// Each test starts its own server process in SetUp and stops it in TearDown, so no state carries
// from one test to the next.
class CppClient : public ::testing::Test {
protected:
    void SetUp() override {
        // The socket and its token in a directory of the test's own: the server writes no token where
        // others may write.
        char directory[] = "/tmp/velmora-cpp-client-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so directory then holds the path of the directory
        // it created.
        ASSERT_NE(::mkdtemp(directory), nullptr);
        directory_ = directory;
        socket_path_ = directory_ + "/risk.sock";
        // The pipe carries the child's standard output back, so the parent can read the address
        // the server listens on.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        // The child points its stdout at the pipe, sets the echo-services variable in its own
        // environment only, and execs qor; if exec fails it leaves with 127, the parent reads no
        // listening line and the assertion below fails, showing what was read.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::setenv("QOR_COMPONENT_ECHO_SERVICES", "1", 1);
            std::string qor = std::string(QOR_BIN_DIR) + "/qor";
            std::string unix_address = "unix:" + socket_path_;
            ::execl(qor.c_str(), "qor", "--serve", "--listen", "127.0.0.1:0", "--listen", unix_address.c_str(),
                    "--token-file", (socket_path_ + ".token").c_str(), "--log", "/dev/null", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char c;
        int lines = 0;
        // Reads one byte at a time and stops after the second newline or at end of file, so it
        // never waits for output beyond those two lines.
        while (lines < 2 && ::read(out[0], &c, 1) == 1) {
            if (c == '\n') ++lines;
            text += c;
        }
        ::close(out[0]);
        size_t at = text.find("listening on 127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << text;
        tcp_ = text.substr(at + 13, text.find(' ', at + 13) - at - 13);
        token_file_ = socket_path_ + ".token";
        // The server must report the token file path it was given, which is then the one the
        // client is told to read.
        ASSERT_NE(text.find("(token file " + token_file_ + ")"), std::string::npos) << text;
        ::setenv("VELMORA_TOKEN_FILE", token_file_.c_str(), 1);
        ::unsetenv("VELMORA_TOKEN");
    }
    // Sends SIGTERM and expects the server to exit with status 0, then clears both token variables
    // so none stays set for the next test.
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ::unsetenv("VELMORA_TOKEN_FILE");
        ::unsetenv("VELMORA_TOKEN");
        if (!directory_.empty()) ::rmdir(directory_.c_str());
    }
    // The echo reply as text: status 0, the method name as the message, then one item per
    // argument, each with a type prefix such as s: or i:.
    static std::string echo(const std::string& method, const std::string& items) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><L><N n=\"status\">0</N><S n=\"message\">" + method +
               "</S>" + items + "</L>";
    }
    // Stays -1 until fork runs, so TearDown kills nothing if SetUp stopped before starting a
    // server.
    pid_t pid_ = -1;
    std::string directory_, socket_path_, tcp_, token_file_;
};

TEST_F(CppClient, TypedAndNamedCallsOverBothTransports) {
    // The same checks run once over TCP and once over the Unix socket.
    for (const std::string& address : {tcp_, "unix:" + socket_path_}) {
        SCOPED_TRACE(address);
        velmora::Client client;
        ASSERT_TRUE(client.connect(address)) << client.error();
        velmora::Reply r = client.SetCurrencyDisplay("USD", -1);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.bytes, echo("SetCurrencyDisplay", "<S n=\"arg\">s:USD</S><S n=\"arg\">i:-1</S>"));
        // The largest and smallest int32 values and a string with markup characters, which come
        // back escaped as &lt;&amp;&gt;.
        r = client.call("UpdateGraph", {std::string("next <&>"), int32_t{2147483647}, int32_t{-2147483647 - 1}});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.bytes, echo("UpdateGraph", "<S n=\"arg\">s:next &lt;&amp;&gt;</S><S n=\"arg\">i:2147483647</S>"
                                               "<S n=\"arg\">i:-2147483648</S>"));
        // An unimplemented method answers code 3 and carries no reply bytes.
        EXPECT_EQ(client.CheckPath("x").code, 3);
        EXPECT_FALSE(client.CheckPath("x").has_bytes);
        // OpenEnvironment without its argument and SetParent with a string do not fit the method
        // table, so both are refused with kBadRequest.
        EXPECT_EQ(client.call("OpenEnvironment", {}).code, velmora::kBadRequest);
        EXPECT_EQ(client.call("SetParent", {std::string("x")}).code, velmora::kBadRequest);
        // The count goes from 1 to 2 and back to 1; a release that would take it below 1 is
        // refused.
        EXPECT_EQ(client.add_ref().count, 2);
        EXPECT_EQ(client.release().count, 1);
        EXPECT_EQ(client.release().code, velmora::kBadRequest);
    }
}

TEST_F(CppClient, TheTokenComesFromTheFileOrTheEnvironmentAndAWrongOneIsRefused) {
    std::string token;
    {
        FILE* f = std::fopen(token_file_.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[80] = {};
        ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
        std::fclose(f);
        // Keeps the first 64 characters of the file's first line, so the newline is not part of
        // the token.
        token.assign(line, 64);
    }
    ::unsetenv("VELMORA_TOKEN_FILE");
    velmora::Client client;
    EXPECT_FALSE(client.connect(tcp_));   // no token anywhere
    EXPECT_EQ(client.refusal(), velmora::kNotAuthenticated);
    EXPECT_EQ(client.error(), "not authenticated: the hello carries no token");
    ASSERT_TRUE(client.connect(tcp_, token_file_)) << client.error();
    EXPECT_EQ(client.GetEnvNameList().code, 0);
    ::setenv("VELMORA_TOKEN", token.c_str(), 1);
    ASSERT_TRUE(client.connect(tcp_)) << client.error();
    EXPECT_EQ(client.GetEnvNameList().code, 0);
    std::string wrong = token;
    // Flipping the last character between '0' and '1' makes a token of the same length that surely
    // differs.
    wrong[63] = wrong[63] == '0' ? '1' : '0';
    ::setenv("VELMORA_TOKEN", wrong.c_str(), 1);
    EXPECT_FALSE(client.connect(tcp_));
    EXPECT_EQ(client.error(), "not authenticated: wrong token");
    EXPECT_FALSE(client.connect(tcp_, "/nonexistent/velmora.token"));
    // A token file that cannot be read fails in the client before any server refusal, so refusal()
    // stays 0.
    EXPECT_EQ(client.refusal(), 0);
    EXPECT_NE(client.error().find("cannot read the token file /nonexistent/velmora.token"), std::string::npos);
}

}  // namespace

#include "component/interface/echo_services.h"
#include "component/interface/risk_class.h"
#include "host/risk_in_process_client.h"

namespace {

// The in-process client on each route answers the same bytes as the socket client.
TEST_F(CppClient, TheInProcessClientAnswersAsTheSocketClientOnEveryRoute) {
    velmora::Client remote;
    ASSERT_TRUE(remote.connect(tcp_)) << remote.error();
    // The in-process clients use the echo services installed here; the services are removed again
    // at the end of the test.
    rsk_set_services(rsk_echo_services());
    // Each of the three routes must give the same bytes as the socket client.
    for (qor_om_route route : {qor_om_route::stub, qor_om_route::forwarder, qor_om_route::marshalled}) {
        qor::om::InProcessClient local(route);
        ASSERT_EQ(local.connect(tolvix), 0);
        EXPECT_EQ(local.SetCurrencyDisplay("USD", -1).bytes, remote.SetCurrencyDisplay("USD", -1).bytes);
        EXPECT_EQ(local.CheckFile("a", "b", "c", "d").bytes, remote.CheckFile("a", "b", "c", "d").bytes);
        EXPECT_EQ(local.call("GetEnvNameList", {}).bytes, remote.call("GetEnvNameList", {}).bytes);
        EXPECT_EQ(local.CheckPath("x").code, 3);
        // Only the codes are compared for GetMethodsInterface.
        EXPECT_EQ(local.GetMethodsInterface().code, remote.GetMethodsInterface().code);
        EXPECT_EQ(local.call("OpenEnvironment", {int32_t{1}}).code, qor::om::InProcessClient::kBadRequest);
        EXPECT_EQ(local.release().code, qor::om::InProcessClient::kBadRequest);
        EXPECT_EQ(local.add_ref().count, 2);
    }
    rsk_set_services(nullptr);
}

}  // namespace
