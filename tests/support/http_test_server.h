#pragma once
// A small HTTP/1.1 server on the loopback address for the download tests, plain or over TLS
// with a self-signed certificate that it makes itself (OpenSSL). One thread accepts, one
// thread serves each connection; the destructor stops and joins them all. Every reply closes
// its connection.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ruvo_test {

struct HttpTestRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpTestReply {
    int status = 200;
    std::string body;
    bool sendLength = true;          // false: no Content-Length, the close ends the body
    std::string location;            // sent as Location when not empty
    // Stall after sending this many bytes of the body, until the client goes away or the
    // server stops (for aborts); -1 never.
    long stallAfterBytes = -1;
    // The body sent again and again without end (and without a length), until the client goes
    // away or the server stops.
    bool endless = false;
};

class HttpTestServer {
public:
    using Handler = std::function<HttpTestReply(const HttpTestRequest&)>;

    // certificateHost: the name or IP address the self-signed certificate is made for (TLS).
    explicit HttpTestServer(Handler handler, bool tls = false, std::string certificateHost = "127.0.0.1");
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool Started() const { return listenFd_ >= 0; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (https with TLS).
    std::string Url(const std::string& path) const;
    // The certificate in PEM form (TLS), for a client that is to trust it.
    const std::string& CertificatePem() const { return certificatePem_; }
    std::vector<HttpTestRequest> Requests() const;
    // Connections whose serving thread is still at work.
    int Active() const { return active_.load(); }

private:
    struct Tls;
    void AcceptLoop();
    void Serve(int fd);

    Handler handler_;
    bool tls_;
    std::unique_ptr<Tls> tlsState_;
    std::string certificatePem_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> active_{0};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<HttpTestRequest> requests_;
};

// A server that holds every answer ("late") back until Release(), for the tests of what the
// player does while a download waits; its destructor lets the serving threads go first.
class HeldBackHttpServer {
public:
    HeldBackHttpServer()
        : server_([this](const HttpTestRequest&) {
              asked_ = true;
              while (!released_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              HttpTestReply reply;
              reply.body = "late";
              return reply;
          }) {}
    ~HeldBackHttpServer() { released_ = true; }
    HeldBackHttpServer(const HeldBackHttpServer&) = delete;
    HeldBackHttpServer& operator=(const HeldBackHttpServer&) = delete;

    bool Started() const { return server_.Started(); }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    // Whether a request has come in (its answer held back).
    bool Asked() const { return asked_.load(); }
    void Release() { released_ = true; }

private:
    std::atomic<bool> released_{false};
    std::atomic<bool> asked_{false};
    HttpTestServer server_;  // last: stopped before the flags it reads go
};

}  // namespace ruvo_test
