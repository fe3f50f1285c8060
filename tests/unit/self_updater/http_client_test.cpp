/*
 * Exercises http_get against a local HTTPS test server whose routes each test sets. It covers the
 * headers sent, status and body handling, redirects, scheme and certificate checks, timeouts and
 * cancellation. The fixture clears the shared server's request log before each test. It hands out
 * options that trust the test CA with five-second timeouts, and tests narrow them where a timeout
 * is the point. Errors are compared as text, most beginning with "request to <url> failed: ", so
 * the message format is checked along with the outcome.
 */
#include "platform/self_updater/http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server_world.h"

namespace murravine::self_updater {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class HttpClientTest : public ::testing::Test {
 protected:
  // The server is shared by every test, so the log is cleared and each test counts only its own
  // requests.
  void SetUp() override { server().clear_requests(); }
  static test::UpdateServer& server() { return test::server_world().server; }
  // Trusts only the test CA, with timeouts generous enough that a slow machine does not fail tests
  // that are not about time.
  static HttpOptions trusting() {
    HttpOptions o;
    o.ca_file = test::server_world().ca.ca_cert;
    o.connect_timeout = 5000ms;
    o.stall_timeout = 5000ms;
    return o;
  }
};

TEST_F(HttpClientTest, SendsAcceptAndTheFixedUserAgent) {
  server().set_routes({{"/m", {{"status", 200}, {"body", "{}"}}}});
  // The log is cleared on each round, so requests[0] is always this round's request.
  for (const char* accept : {"application/json", "application/octet-stream"}) {
    server().clear_requests();
    const auto r = http_get(server().url("/m"), accept, trusting());
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "{}");
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["Accept"], accept);
    EXPECT_EQ(requests[0]["headers"]["User-Agent"], "murravine-self-updater/1.0.0");
  }
}

TEST_F(HttpClientTest, ReportsOtherStatusesWithoutTheirBody) {
  server().set_routes({{"/e", {{"status", 500}, {"body", "an error page"}}},
                       {"/n", {{"status", 204}, {"body", ""}}}});
  // A 500 comes back as a result, not an error, but with its body dropped; an unrouted path gives
  // the server's 404 in the same way.
  const auto r = http_get(server().url("/e"), "application/json", trusting());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body, "");
  const auto missing = http_get(server().url("/nothing-here"), "application/json", trusting());
  ASSERT_TRUE(missing.has_value()) << missing.error();
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(http_get(server().url("/n"), "application/json", trusting())->status, 204);
}

TEST_F(HttpClientTest, CarriesALargeBodyIntact) {
  std::string body(4 << 20, '\0');
  // The pattern varies with the index, so a lost, repeated or shifted chunk changes the bytes and
  // the comparison finds it.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 3);
  const auto file = test::server_world().dir / "large.bin";
  test::write_file(file, body);
  server().set_routes({{"/large", {{"body_file", file.string()}}}});
  const auto r = http_get(server().url("/large"), "application/octet-stream", trusting());
  ASSERT_TRUE(r.has_value()) << r.error();
  // == inside EXPECT_TRUE keeps a failure from printing 4 MiB of body.
  EXPECT_TRUE(r->body == body);
}

TEST_F(HttpClientTest, FollowsRedirectsOnlyToHttps) {
  // The same server and port reached over plain http, used as a redirect target that must be
  // refused.
  const std::string plain = "http://127.0.0.1:" + std::to_string(server().port()) + "/m";
  server().set_routes({{"/m", {{"body", "target"}}},
                       {"/to-https", {{"status", 302}, {"headers", {{"Location", server().url("/m")}}}}},
                       {"/to-http", {{"status", 302}, {"headers", {{"Location", plain}}}}}});
  const auto ok = http_get(server().url("/to-https"), "application/json", trusting());
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->body, "target");

  server().clear_requests();
  const auto refused = http_get(server().url("/to-http"), "application/json", trusting());
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("http"), std::string::npos) << refused.error();
  // Only the first request reached the server, so the http redirect was refused before it was
  // followed.
  EXPECT_EQ(server().requests().size(), 1u);
}

TEST_F(HttpClientTest, RefusesEverySchemeButHttps) {
  const std::string port = std::to_string(server().port());
  for (const std::string& url : {"http://127.0.0.1:" + port + "/m", std::string("file:///etc/hostname"),
                                "ftp://127.0.0.1:" + port + "/m"}) {
    // Refused schemes still fail with the standard prefix, naming the URL exactly as it was asked
    // for.
    const auto r = http_get(url, "application/json", trusting());
    ASSERT_FALSE(r.has_value()) << url;
    EXPECT_EQ(r.error().rfind("request to " + url + " failed: ", 0), 0u) << r.error();
  }
}

TEST_F(HttpClientTest, VerifiesCertificatesAndHostNames) {
  server().set_routes({{"/m", {{"body", "{}"}}}});
  HttpOptions other = trusting();
  other.ca_file = test::server_world().other_ca.ca_cert;
  // A certificate from a CA the options do not trust fails during the TLS handshake.
  EXPECT_FALSE(http_get(server().url("/m"), "application/json", other).has_value());
  // The system's store does not know the test CA either.
  HttpOptions system = trusting();
  system.ca_file.reset();
  EXPECT_FALSE(http_get(server().url("/m"), "application/json", system).has_value());
  // The certificate names 127.0.0.1 only.
  const std::string by_name = "https://localhost:" + std::to_string(server().port()) + "/m";
  // The URL reaches the same server by a name the certificate does not carry.
  EXPECT_FALSE(http_get(by_name, "application/json", trusting()).has_value());
  // None of them got as far as a request.
  EXPECT_TRUE(server().requests().empty());
  // The same route with the right options does work, so the three failures above came from the
  // checks alone.
  EXPECT_TRUE(http_get(server().url("/m"), "application/json", trusting()).has_value());
}

// A half-open connection must not keep a check waiting forever.
TEST_F(HttpClientTest, StalledTransfersEndWithAnError) {
  server().set_routes({{"/mid-body", {{"body", std::string(2000, 'x')}, {"mode", "stall_mid_body"}}},
                       {"/no-answer", {{"mode", "stall_before_response"}}}});
  HttpOptions o = trusting();
  // 150 ms keeps the test short, and the error message repeats that number.
  o.stall_timeout = 150ms;
  for (const char* path : {"/mid-body", "/no-answer"}) {
    const auto r = http_get(server().url(path), "application/json", o);
    ASSERT_FALSE(r.has_value()) << path;
    // A stall in the middle of the body and a stall before any response give the same message.
    EXPECT_EQ(r.error(), "request to " + server().url(path) +
                             " failed: Timeout was reached: no data received for 150 ms");
  }
}

// A listener that never answers the TLS handshake.
TEST_F(HttpClientTest, ConnectTimeoutCoversTheHandshake) {
  // The socket listens but never accepts, so the TCP connect completes through the backlog while
  // the TLS handshake gets no answer.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname reads back the one chosen.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/m";

  HttpOptions o = trusting();
  o.connect_timeout = 150ms;
  o.stall_timeout = 60'000ms;  // must not be what ends it
  const auto r = http_get(url, "application/json", o);
  close(fd);
  ASSERT_FALSE(r.has_value());
  // Only "imeout" is looked for, so that "Timeout" and "timeout" both match.
  EXPECT_NE(r.error().find("imeout"), std::string::npos) << r.error();
}

TEST_F(HttpClientTest, ConnectionRefusedIsTheClientsError) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding without listening only reserves a free port, which close then releases.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);  // the port is now free and nobody listens
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/m";
  const auto r = http_get(url, "application/json", trusting());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("request to " + url + " failed: Failed to connect to 127.0.0.1 port", 0), 0u)
      << r.error();
}

TEST_F(HttpClientTest, StopTokenEndsAWaitingRequest) {
  server().set_routes({{"/no-answer", {{"mode", "stall_before_response"}}}});
  HttpOptions o = trusting();
  o.stall_timeout = 60'000ms;
  std::stop_source source;
  // std::jthread joins when the test returns, so the stopper never outlives the source or the
  // server it uses.
  std::jthread stopper([&] {
    // Stop once the server has the request, so the transfer is under way.
    while (server().requests().empty()) std::this_thread::sleep_for(2ms);
    source.request_stop();
  });
  // With a 60-second stall timeout, only the stop token can end this request within the test.
  const auto r = http_get(server().url("/no-answer"), "application/json", o, source.get_token());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "request to " + server().url("/no-answer") + " failed: the request was cancelled");
}

}  // namespace
}  // namespace murravine::self_updater
