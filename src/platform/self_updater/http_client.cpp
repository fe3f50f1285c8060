#include "platform/self_updater/http_client.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/self_updater/curl_handles.h"

namespace murravine::self_updater {
namespace {

using Clock = std::chrono::steady_clock;

// What the callbacks of one transfer share with the loop that drives it.
struct Transfer {
  CURL* easy = nullptr;
  std::string body;
  bool status_seen = false;
  bool discard = false;          // not a 2xx answer: the body is not wanted
  bool connected = false;        // TCP and TLS are set up
  std::size_t bytes_seen = 0;    // header and body bytes, for the stall clock
  std::string callback_error;
  char curl_error[CURL_ERROR_SIZE] = {};  // curl's own words for a failure
};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * count;
  t->bytes_seen += len;
  try {
    if (!t->status_seen) {
      t->status_seen = true;
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      t->discard = status < 200 || status > 299;
      curl_off_t length = -1;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      // One allocation for the whole package keeps the peak at its size
      // instead of the doubling growth of an unsized string.
      if (!t->discard && length > 0) t->body.reserve(static_cast<std::size_t>(length));
    }
    // Ending the transfer here is how an unwanted body is skipped.
    if (t->discard) return 0;
    t->body.append(data, len);
    return len;
  } catch (const std::bad_alloc&) {
    t->callback_error = "not enough memory for the response body";
    return 0;
  } catch (...) {
    t->callback_error = "cannot store the response body";
    return 0;
  }
}

std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->bytes_seen += size * count;
  return size * count;
}

int on_connected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

template <typename T>
bool set(CURL* easy, CURLoption option, T value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

// Sets everything the request needs on its handle: https only, redirects
// included; verified peers; the Accept header (`headers`, which must outlive
// the transfer); the connection timeout; the callbacks.
bool configure(Transfer& t, const std::string& url, curl_slist* headers,
               const HttpOptions& options) {
  // Clamped to at least 1 ms: 0 would mean curl's default of 300 s.
  const long connect_ms = std::max<long>(1, static_cast<long>(options.connect_timeout.count()));
  CURL* h = t.easy;
  bool ok = set(h, CURLOPT_URL, url.c_str()) &&
            set(h, CURLOPT_HTTPGET, 1L) && set(h, CURLOPT_NOSIGNAL, 1L) &&
            set(h, CURLOPT_PROTOCOLS_STR, "https") && set(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") &&
            set(h, CURLOPT_FOLLOWLOCATION, 1L) && set(h, CURLOPT_MAXREDIRS, 10L) &&
            set(h, CURLOPT_SSL_VERIFYPEER, 1L) && set(h, CURLOPT_SSL_VERIFYHOST, 2L) &&
            set(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) &&
            set(h, CURLOPT_USERAGENT, kUserAgent.data()) &&
            set(h, CURLOPT_HTTPHEADER, headers) &&
            set(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms) &&
            set(h, CURLOPT_ERRORBUFFER, t.curl_error) &&
            set(h, CURLOPT_WRITEFUNCTION, &on_body) && set(h, CURLOPT_WRITEDATA, &t) &&
            set(h, CURLOPT_HEADERFUNCTION, &on_header) && set(h, CURLOPT_HEADERDATA, &t) &&
            set(h, CURLOPT_PREREQFUNCTION, &on_connected) && set(h, CURLOPT_PREREQDATA, &t);
  if (ok && options.ca_file) {
    // Only the given authorities, not those of the system's directory too.
    // curl keeps its own copy of the path.
    const std::string ca_file = options.ca_file->string();
    ok = set(h, CURLOPT_CAINFO, ca_file.c_str()) &&
         set(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  return ok;
}

// Drives the transfer until curl has nothing more to do. The multi
// interface lets this loop watch the stall clock and the stop token at
// millisecond resolution, which curl's own low-speed limit (whole seconds,
// checked about once a second) cannot. The error is the reason the loop
// ended the transfer early.
std::expected<void, std::string> run_transfer(CURLM* multi, const Transfer& t,
                                              std::chrono::milliseconds stall_timeout,
                                              std::stop_token stop) {
  const auto stall = std::max(stall_timeout, std::chrono::milliseconds(1));
  const int poll_ms = static_cast<int>(std::clamp<long long>(stall.count() / 4, 1, 100));
  auto last_activity = Clock::now();
  std::size_t last_bytes = 0;
  bool was_connected = false;
  for (;;) {
    int running = 0;
    if (const CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
      return std::unexpected(std::string(curl_multi_strerror(mc)));
    }
    if (running == 0) return {};
    if (stop.stop_requested()) return std::unexpected(std::string("the request was cancelled"));
    const auto now = Clock::now();
    if (t.bytes_seen != last_bytes || t.connected != was_connected) {
      last_bytes = t.bytes_seen;
      was_connected = t.connected;
      last_activity = now;
    } else if (t.connected && now - last_activity >= stall) {
      return std::unexpected("Timeout was reached: no data received for " +
                             std::to_string(stall.count()) + " ms");
    }
    if (const CURLMcode mc = curl_multi_poll(multi, nullptr, 0, poll_ms, nullptr);
        mc != CURLM_OK) {
      return std::unexpected(std::string(curl_multi_strerror(mc)));
    }
  }
}

// curl's result for the transfer on `easy`; nothing when the multi handle
// reported none.
std::optional<CURLcode> transfer_result(CURLM* multi, CURL* easy) {
  std::optional<CURLcode> result;
  int pending = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &pending)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
  }
  return result;
}

// The answer of a finished transfer: its status, and the body of a 2xx
// answer. A body skipped on purpose is no failure.
std::expected<HttpResponse, std::string> response_of(Transfer& t, CURLcode result) {
  if (!t.callback_error.empty()) return std::unexpected(t.callback_error);
  HttpResponse response;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.status);
  if (result == CURLE_WRITE_ERROR && t.discard) return response;
  if (result != CURLE_OK) {
    return std::unexpected(t.curl_error[0] != '\0' ? std::string(t.curl_error)
                                                    : std::string(curl_easy_strerror(result)));
  }
  if (response.status >= 200 && response.status <= 299) response.body = std::move(t.body);
  return response;
}

}  // namespace

std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                  std::string_view accept,
                                                  const HttpOptions& options,
                                                  std::stop_token stop) {
  const auto failure = [&url](std::string_view detail) {
    return std::unexpected("request to " + url + " failed: " + std::string(detail));
  };
  global_init();
  CurlEasy easy(curl_easy_init());
  CurlMulti multi(curl_multi_init());
  if (!easy || !multi) return failure("cannot set up the HTTP client");

  Transfer t;
  t.easy = easy.get();
  CurlSlist headers(curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
  if (!headers || !configure(t, url, headers.get(), options))
    return failure("cannot set up the HTTP client");
  CurlMultiAttachment attachment(multi.get(), t.easy);
  if (!attachment.attached()) return failure("cannot set up the HTTP client");

  if (auto ran = run_transfer(multi.get(), t, options.stall_timeout, stop); !ran)
    return failure(ran.error());
  auto result = transfer_result(multi.get(), t.easy);
  if (!result) return failure("the transfer ended without a result");
  auto response = response_of(t, *result);
  if (!response) return failure(response.error());
  return response;
}

}  // namespace murravine::self_updater
