// The C++ client against `qor --serve` with the echo services: typed methods and calls by name
// carry strings and integers unchanged over TCP and the Unix socket, the methods that are not
// implemented answer 3, and a call whose values do not fit the table is refused before it is sent.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "clients/cpp/velmora_client.h"

namespace {

class CppClient : public ::testing::Test {
protected:
    void SetUp() override {
        socket_path_ = "/tmp/velmora-cpp-client-" + std::to_string(::getpid()) + ".sock";
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::setenv("QOR_COMPONENT_ECHO_SERVICES", "1", 1);
            std::string qor = std::string(QOR_BIN_DIR) + "/qor";
            std::string unix_address = "unix:" + socket_path_;
            ::execl(qor.c_str(), "qor", "--serve", "--listen", "127.0.0.1:0", "--listen", unix_address.c_str(),
                    "--log", "/dev/null", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char c;
        int lines = 0;
        while (lines < 2 && ::read(out[0], &c, 1) == 1) {
            if (c == '\n') ++lines;
            text += c;
        }
        ::close(out[0]);
        size_t at = text.find("listening on 127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << text;
        tcp_ = text.substr(at + 13, text.find('\n', at) - at - 13);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    static std::string echo(const std::string& method, const std::string& items) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><L><N n=\"status\">0</N><S n=\"message\">" + method +
               "</S>" + items + "</L>";
    }
    pid_t pid_ = -1;
    std::string socket_path_, tcp_;
};

TEST_F(CppClient, TypedAndNamedCallsOverBothTransports) {
    for (const std::string& address : {tcp_, "unix:" + socket_path_}) {
        SCOPED_TRACE(address);
        velmora::Client client;
        ASSERT_TRUE(client.connect(address)) << client.error();
        velmora::Reply r = client.SetCurrencyDisplay("USD", -1);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.bytes, echo("SetCurrencyDisplay", "<S n=\"arg\">s:USD</S><S n=\"arg\">i:-1</S>"));
        r = client.call("UpdateGraph", {std::string("next <&>"), int32_t{2147483647}, int32_t{-2147483647 - 1}});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.bytes, echo("UpdateGraph", "<S n=\"arg\">s:next &lt;&amp;&gt;</S><S n=\"arg\">i:2147483647</S>"
                                               "<S n=\"arg\">i:-2147483648</S>"));
        EXPECT_EQ(client.CheckPath("x").code, 3);
        EXPECT_FALSE(client.CheckPath("x").has_bytes);
        EXPECT_EQ(client.call("OpenEnvironment", {}).code, velmora::kBadRequest);
        EXPECT_EQ(client.call("SetParent", {std::string("x")}).code, velmora::kBadRequest);
        EXPECT_EQ(client.add_ref().count, 2);
        EXPECT_EQ(client.release().count, 1);
        EXPECT_EQ(client.release().code, velmora::kBadRequest);
    }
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
    rsk_set_services(rsk_echo_services());
    for (qor_om_route route : {qor_om_route::stub, qor_om_route::forwarder, qor_om_route::marshalled}) {
        qor::om::InProcessClient local(route);
        ASSERT_EQ(local.connect(tolvix), 0);
        EXPECT_EQ(local.SetCurrencyDisplay("USD", -1).bytes, remote.SetCurrencyDisplay("USD", -1).bytes);
        EXPECT_EQ(local.CheckFile("a", "b", "c", "d").bytes, remote.CheckFile("a", "b", "c", "d").bytes);
        EXPECT_EQ(local.call("GetEnvNameList", {}).bytes, remote.call("GetEnvNameList", {}).bytes);
        EXPECT_EQ(local.CheckPath("x").code, 3);
        EXPECT_EQ(local.GetMethodsInterface().code, remote.GetMethodsInterface().code);
        EXPECT_EQ(local.call("OpenEnvironment", {int32_t{1}}).code, qor::om::InProcessClient::kBadRequest);
        EXPECT_EQ(local.release().code, qor::om::InProcessClient::kBadRequest);
        EXPECT_EQ(local.add_ref().count, 2);
    }
    rsk_set_services(nullptr);
}

}  // namespace
