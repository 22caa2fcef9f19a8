#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace ruvo_test {

// Owns the SSL_CTX and frees it when the server goes away.
struct HttpTestServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() {
        if (context != nullptr) SSL_CTX_free(context);
    }
};

namespace {

// A connection: plain socket or TLS over it.
class Connection {
public:
    // Takes ownership of both the socket and the SSL object, so each accepted fd must be wrapped
    // exactly once.
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~Connection() {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }
    // Returns the number of bytes read, 0 when the peer closes, or a negative value on error or
    // when the receive timeout expires.
    long Read(char* buffer, size_t size) {
        if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(size));
        return ::recv(fd_, buffer, size, 0);
    }
    // Loops because a single send or SSL_write may write only part of the data; MSG_NOSIGNAL keeps
    // a closed peer from raising SIGPIPE.
    bool Write(const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            const long n = ssl_ != nullptr ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                                           : ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Whether the peer has closed its side (or sent something more).
    bool PeerClosed() {
        // With a zero timeout, a socket that is not ready counts as open. Otherwise the peek
        // consumes nothing: a pending byte makes recv return 1 and so gives false, and only 0 or
        // an error counts as closed.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char c;
        return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

private:
    int fd_;
    SSL* ssl_;
};

std::string Lower(std::string text) {
    // The lambda takes unsigned char, because std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool ReadRequest(Connection& connection, HttpTestRequest& request) {
    std::string data;
    char buffer[4096];
    size_t headEnd;
    // Reads until the blank line that ends the headers, and gives up on a read failure or once
    // more than 1 << 20 = 1048576 bytes have piled up.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const long n = connection.Read(buffer, sizeof buffer);
        if (n <= 0 || data.size() > 1 << 20) return false;
        data.append(buffer, static_cast<size_t>(n));
    }
    const std::string head = data.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // The request line "GET /a HTTP/1.1" gives method "GET" and target "/a"; a line without two
    // spaces is refused.
    const size_t space1 = first.find(' ');
    const size_t space2 = first.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos) return false;
    request.method = first.substr(0, space1);
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    // lineEnd points at the CRLF before each header line, and the loop stops once no CRLF follows.
    // Header names are lowercased, and a repeated name keeps its last value.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            request.headers[Lower(line.substr(0, colon))] = value;
        }
        lineEnd = next;
    }
    // Whatever arrived after the blank line starts the body; with no content-length header no
    // further body is awaited.
    request.body = data.substr(headEnd + 4);
    const auto length = request.headers.find("content-length");
    const size_t want = length == request.headers.end() ? 0 : std::stoul(length->second);
    while (request.body.size() < want) {
        const long n = connection.Read(buffer, sizeof buffer);
        if (n <= 0) return false;
        request.body.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// A key and a self-signed certificate for `host` (an IP address or a DNS name).
bool MakeCertificate(const std::string& host, SSL_CTX* context, std::string& pem) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) return false;
    // The value 2 is zero-based and selects an X.509 v3 certificate, which the extensions below
    // need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour before now until a day after.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    const bool isIp = host.find_first_not_of("0123456789.") == std::string::npos;
    const std::string san = (isIp ? "IP:" : "DNS:") + host;
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // Besides the subject alternative name, CA:TRUE lets the same certificate act as the root a
    // client loads from the PEM.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        if (ext != nullptr) {
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
    }
    // ok needs a successful signature and both installs into the context; the PEM is produced
    // either way.
    bool ok = X509_sign(cert, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(context, cert) == 1 &&
              SSL_CTX_use_PrivateKey(context, key) == 1;
    // The PEM is copied out of the memory BIO before the BIO is freed.
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<size_t>(size));
    BIO_free(bio);
    X509_free(cert);
    // The context keeps its own references to the certificate and key, so the local ones can be
    // freed.
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace

HttpTestServer::HttpTestServer(Handler handler, bool tls, std::string certificateHost)
    : handler_(std::move(handler)), tls_(tls) {
    ::signal(SIGPIPE, SIG_IGN);
    if (tls_) {
        tlsState_ = std::make_unique<Tls>();
        tlsState_->context = SSL_CTX_new(TLS_server_method());
        // On TLS setup failure the constructor returns with no socket bound and no accept thread.
        if (tlsState_->context == nullptr || !MakeCertificate(certificateHost, tlsState_->context, certificatePem_)) return;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Any failed step closes the socket, leaves listenFd_ at -1 and returns without starting a
    // thread.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, after port_ is known.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    // stop_ is seen by AcceptLoop within its 20 ms poll and by the endless and stalling loops in
    // Serve.
    stop_.store(true);
    if (acceptThread_.joinable()) acceptThread_.join();
    // The thread list is taken under the lock, and the threads are joined outside it, because
    // Serve locks mutex_ to record requests. No new threads can be added once the accept thread
    // has been joined.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& t : connections) t.join();
    // The listening socket is closed only after every thread has finished.
    if (listenFd_ >= 0) ::close(listenFd_);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpTestRequest> HttpTestServer::Requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, since connection threads append to the list at the same
    // time.
    return requests_;
}

void HttpTestServer::AcceptLoop() {
    while (!stop_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 20 ms timeout makes the loop recheck stop_ regularly.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Five-second send and receive timeouts limit how long any Read or Write in Serve can
        // block.
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        // Counts connections in flight; each thread decrements it when Serve returns.
        ++active_;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] {
            Serve(fd);
            --active_;
        });
    }
}

void HttpTestServer::Serve(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tlsState_->context);
        SSL_set_fd(ssl, fd);
        // When the handshake fails, wrapping the SSL object in a Connection frees it and closes
        // the socket.
        if (SSL_accept(ssl) != 1) {
            // The client refused the certificate (or spoke no TLS).
            Connection closing(fd, ssl);
            return;
        }
    }
    Connection connection(fd, ssl);
    HttpTestRequest request;
    // A request that cannot be read or parsed closes the connection without a reply and is not
    // recorded.
    if (!ReadRequest(connection, request)) return;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    // The handler runs outside the lock, so it may call Requests() without blocking.
    const HttpTestReply reply = handler_(request);
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\nConnection: close\r\n";
    // Without Content-Length, which is always left out for endless replies, the client can only
    // find the end of the body by the close.
    if (reply.sendLength && !reply.endless) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    head += "\r\n";
    if (!connection.Write(head)) return;
    if (reply.endless) {
        // Writes the body again and again until stop_, a failed write, or an empty body ends the
        // loop.
        while (!stop_.load() && !reply.body.empty() && connection.Write(reply.body)) {
        }
        return;
    }
    // A negative stallAfterBytes sends the whole body and closes.
    if (reply.stallAfterBytes < 0) {
        connection.Write(reply.body);
        return;
    }
    // For example, a 100-byte body with stallAfterBytes 40 sends 40 bytes, then holds the
    // connection for up to 20 seconds, checking every 5 ms until the client closes or stop_ is
    // set.
    const size_t first = std::min(reply.body.size(), static_cast<size_t>(reply.stallAfterBytes));
    if (!connection.Write(reply.body.substr(0, first))) return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop_.load() && !connection.PeerClosed() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace ruvo_test
