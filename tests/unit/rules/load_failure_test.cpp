#include "rules/load_failure.h"

#include <gtest/gtest.h>

namespace veloria::rules {
namespace {

LoadFailure failure_of(const char* reason) {
  LoadFailure failure;
  failure.reason = reason;
  failure.no_answer_limit = std::chrono::seconds(10);
  failure.load_limit = std::chrono::seconds(60);
  return failure;
}

TEST(LoadFailureText, NamesEachReasonWithItsDetail) {
  LoadFailure certificate = failure_of("certificate");
  certificate.certificate = LoadFailure::Certificate{"CN=wall.example", "AB:CD"};
  LoadFailure status = failure_of("status");
  status.status = 503;
  LoadFailure network = failure_of("network");
  network.error = "Message Corrupt";
  const struct {
    LoadFailure failure;
    const char* text;
  } cases[] = {
      {failure_of("unknown-host"), "the host's name is unknown"},
      {failure_of("no-connection"), "no connection to the server"},
      {certificate,
       "the server's certificate is not trusted (holder CN=wall.example, SHA-256 fingerprint "
       "AB:CD)"},
      {failure_of("certificate"), "the server's certificate is not trusted"},
      {status, "the server answered with HTTP status 503"},
      {failure_of("sign-in"), "the server asks for a sign-in"},
      {failure_of("restricted-port"), "the program does not connect to the port of this address"},
      {failure_of("no-answer"), "the server has not answered within 10 s"},
      {failure_of("timeout"), "the load did not end within 60 s"},
      {failure_of("ended"), "the site's web content process ended during the load"},
      {network, "a network error: Message Corrupt"},
      {failure_of("network"), "a network error: unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load_failure_text(c.failure), c.text) << c.failure.reason;
  }
}

TEST(FingerprintText, PairsCapitalsBetweenColons) {
  EXPECT_EQ(fingerprint_text("ab12cdef"), "AB:12:CD:EF");
  EXPECT_EQ(fingerprint_text("abc"), "AB:C");
  EXPECT_EQ(fingerprint_text(""), "");
}

}  // namespace
}  // namespace veloria::rules
