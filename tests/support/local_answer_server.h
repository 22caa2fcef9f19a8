#pragma once
// A server of canned answers on a Unix-domain socket, for the HTTP transfer's tests and its
// fuzz target (HttpRequest::localSocketPath): no network. Each connection gets the next answer
// of the list given with Serve (the last one again once the list is used up), written at once,
// and then the server's sending side is closed; the request is left unread. One thread
// accepts; the destructor stops it and removes the socket. Header-only, so that the fuzz
// targets use it too.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ruvo_test {

class LocalAnswerServer {
public:
    LocalAnswerServer() {
        std::string folder = (std::filesystem::temp_directory_path() / "ruvo-answers-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return;
        folder_ = folder;
        path_ = folder + "/http.sock";
        sockaddr_un address = Address();
        if (path_.size() >= sizeof(address.sun_path)) return;
        listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listenFd_, 16) != 0) {
            Close(listenFd_);
            return;
        }
        thread_ = std::thread([this] { Accept(); });
    }
    ~LocalAnswerServer() {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                stopping_ = true;
            }
            // A connection of its own wakes the accept.
            const int wake = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = Address();
            if (wake >= 0) connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            thread_.join();
            if (wake >= 0) close(wake);
        }
        Close(listenFd_);
        EndConnections();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    LocalAnswerServer(const LocalAnswerServer&) = delete;
    LocalAnswerServer& operator=(const LocalAnswerServer&) = delete;

    bool Started() const { return listenFd_ >= 0; }
    const std::string& Path() const { return path_; }

    // The answers for the connections from now on; the count of connections starts again at 0.
    void Serve(std::vector<std::string> answers) {
        std::lock_guard<std::mutex> hold(lock_);
        answers_ = std::move(answers);
        served_ = 0;
    }
    int Connections() {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(served_);
    }
    // Closes the connections served so far (the client has finished with them).
    void EndConnections() {
        std::lock_guard<std::mutex> hold(lock_);
        for (int fd : open_) close(fd);
        open_.clear();
    }

private:
    sockaddr_un Address() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        return address;
    }
    static void Close(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    void Accept() {
        for (;;) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string answer;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_) {
                    close(fd);
                    return;
                }
                if (!answers_.empty()) answer = answers_[std::min<size_t>(served_, answers_.size() - 1)];
                ++served_;
                open_.push_back(fd);
            }
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            shutdown(fd, SHUT_WR);
        }
    }

    std::string folder_;
    std::string path_;
    int listenFd_ = -1;
    std::thread thread_;
    std::mutex lock_;  // the members below
    std::vector<std::string> answers_;
    size_t served_ = 0;
    std::vector<int> open_;
    bool stopping_ = false;
};

}  // namespace ruvo_test
