// The HTTP side: every request passes the AccessGuard before any route sees
// it, every reply carries headers that keep the page to its own server, and
// the routes hand their bodies to PreviewApi.
#include "tools/qor-filter/preview/preview_server.h"

#include <httplib.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "tools/qor-filter/preview/access_guard.h"
#include "tools/qor-filter/preview/page_files.h"
#include "tools/qor-filter/preview/preview_api.h"
#include "tools/qor-filter/tool_error.h"

namespace qor::tool {

namespace {

// The page's scripts and styles come from this server alone, it talks to
// nothing else, and no other page may frame it.
const char kContentPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; "
    "connect-src 'self'; form-action 'none'; frame-ancestors 'none'; base-uri 'none'";

// The body of each 403; it repeats nothing from the request.
const char kRefusedPage[] =
    "<!doctype html><meta charset=utf-8><title>Refused</title>"
    "<p>This preview server answers only the address that <code>qor-filter preview</code> printed.</p>\n";

// These addresses stand for all interfaces and name no host a browser could open, so hostsFor and
// addressWith put real names in their place.
bool isWildcard(const std::string& address) { return address == "0.0.0.0" || address == "::"; }

// A colon in the name marks an IPv6 address, which needs brackets to keep its own colons apart
// from the port's: ::1 with port 8080 gives [::1]:8080, localhost gives localhost:8080.
std::string hostPort(const std::string& name, int port) {
    return (name.find(':') != std::string::npos ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

// The names a browser may use for the server: the listening address, and
// for loopback its name; for a wildcard address every address of the
// machine and its host name.
std::vector<std::string> hostsFor(const std::string& address, int port) {
    std::vector<std::string> hosts;
    if (address == "127.0.0.1" || address == "::1" || isWildcard(address))
        hosts = {hostPort("127.0.0.1", port), hostPort("localhost", port), hostPort("::1", port)};
    // One specific address needs no search through the interfaces; only a wildcard goes on from
    // here.
    if (!isWildcard(address)) {
        hosts.push_back(hostPort(address, port));
        return hosts;
    }
    // gethostname may leave a truncated name unterminated; the zeroed buffer and the size less one
    // keep a final zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) hosts.push_back(hostPort(name, port));
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // An interface can have no address at all, and the list also holds families other than
            // IP.
            if (!a->ifa_addr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6)) continue;
            char text[NI_MAXHOST];
            const socklen_t size =
                a->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
            // NI_NUMERICHOST gives the address as digits without a name lookup. Text with a %
            // carries an interface zone, as in fe80::1%eth0, and is left out.
            if (::getnameinfo(a->ifa_addr, size, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
                !std::strchr(text, '%'))
                hosts.push_back(hostPort(text, port));
        }
        ::freeifaddrs(list);
    }
    // std::unique removes only neighbouring duplicates, hence the sort. The loopback addresses put
    // in at the top usually come again from the interface list.
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}

// Moves the body: a preview is megabytes.
void send(httplib::Response& res, ApiReply reply) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_header("Content-Type", reply.mediaType);
    res.body = std::move(reply.body);
}

// A file name the page sent percent-encoded (header values are 8-bit).
std::string percentDecoded(const std::string& text) {
    // Turns caf%C3%A9 into the two UTF-8 bytes of the last letter. A % without two hex digits
    // after it stays as it is, so "100%" is unchanged. The result can hold slashes or control
    // characters, from %2F or %0A; PictureStore cuts those from the name it shows.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Both characters are known to be hex digits here, so stoi cannot throw.
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// What the server's handlers share. They keep references to this object and to `api`, so it lives
// on the heap at a fixed place, and `api` is declared before `http` so that it is destroyed after
// it. `guard` is a pointer because it can be built only once the port is known. The two flags are
// atomic because run() and stop() are called from different threads.
struct PreviewServer::State {
    State(ModuleSession& session, PictureStore& pictures, int threads) : api(session, pictures, threads) {}
    PreviewApi api;
    httplib::Server http;
    std::string listenAddress;
    int port = 0;
    std::vector<std::string> hosts;
    std::unique_ptr<AccessGuard> guard;
    std::atomic<bool> stopping{false};
    std::atomic<bool> ended{false};
};

// Binds first, because the host names and the guard need the real port, then sets limits, checks
// and routes. No request is handled until run() starts listening, so handlers never see a
// half-built state.
PreviewServer::PreviewServer(ModuleSession& session, PictureStore& pictures, const PreviewServerOptions& options)
    : state_(std::make_unique<State>(session, pictures, options.threads)) {
    State& s = *state_;
    httplib::Server& http = s.http;
    s.listenAddress = options.listenAddress;
    // With port 0 the system picks one and httplib returns its number. Both ways of failing end as
    // a value of 0 or less, so one check covers them.
    if (options.port == 0) {
        s.port = http.bind_to_any_port(options.listenAddress);
    } else {
        s.port = http.bind_to_port(options.listenAddress, options.port) ? options.port : -1;
    }
    if (s.port <= 0)
        throw ToolError("preview: cannot listen on " + hostPort(options.listenAddress, options.port) +
                        " (a bad address, or the port is taken)");
    s.hosts = hostsFor(options.listenAddress, s.port);
    s.guard = std::make_unique<AccessGuard>(s.hosts, newAccessToken(), s.port);

    // The previews are megabytes: Nagle's algorithm would hold their last
    // segment back for the browser's delayed acknowledgement.
    http.set_tcp_nodelay(true);
    // A Ctrl-C waits for open connections to go idle: keep that short. A
    // page that is being edited keeps its connections.
    http.set_keep_alive_timeout(1);
    http.set_keep_alive_max_count(10000);
    // The extra byte lets an upload just over the limit reach addUpload, whose message names the
    // limit. With a limit of 1000, a body of 1001 bytes gets that message, while httplib itself
    // turns away 1002. The cap holds for the other calls too.
    http.set_payload_max_length(pictures.maxUploadBytes() + 1);
    // Up to eight workers run calls at the same time, which is why PreviewApi has locks; a single
    // preview may start further threads of its own. httplib takes ownership of the pool.
    http.new_task_queue = [] { return new httplib::ThreadPool(8); };

    // Runs before routing: Unhandled passes the request on to the routes, Handled ends it here. A
    // token in the address counts only for GET /, so a request judged kGrant on another path gets
    // the 403. A browser that is already allowed and opens the address again is still redirected,
    // so the token leaves its address bar too.
    http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        const Access access = s.guard->judge(req.get_header_value("Host"), req.get_header_value("Origin"),
                                             req.get_header_value("Cookie"), req.get_param_value("token"));
        const bool handover = req.method == "GET" && req.path == "/" && req.has_param("token");
        if (access == Access::kAllowed && !handover) return httplib::Server::HandlerResponse::Unhandled;
        if (handover && (access == Access::kAllowed || access == Access::kGrant)) {
            // The token leaves the address at once, so it stays out of the
            // history and of anything the page passes on.
            res.set_header("Set-Cookie", s.guard->grantCookie());
            res.set_redirect("/", 303);
            return httplib::Server::HandlerResponse::Handled;
        }
        res.status = 403;
        res.set_content(kRefusedPage, "text/html; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Runs once a reply has been filled in, so the routes need not set these headers themselves.
    // Picture numbers start again at 1 in each run, so without no-store a kept /api/pictures/1
    // could show a picture from an earlier run.
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy", kContentPolicy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
    });
    // Rethrows the exception to sort it by type: what the page got wrong becomes 400, the rest
    // 500. The std::exception case must stay last, since it would also catch the JSON and
    // bad_alloc ones.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const PanelValuesError& e) {
            send(res, badRequest(e.what()));
        } catch (const nlohmann::json::exception& e) {
            send(res, badRequest(std::string("the request does not fit: ") + e.what()));
        } catch (const std::bad_alloc&) {
            // badRequest is used for its JSON error body; the status is then replaced.
            ApiReply reply = badRequest("out of memory");
            reply.status = 500;
            send(res, reply);
        } catch (const std::exception& e) {
            ApiReply reply = badRequest(e.what());
            reply.status = 500;
            send(res, reply);
        }
    });

    // Serves from the built-in table only, whose names begin with a slash like the request's path.
    // A name that fits the route's pattern but is not in the table gets the 404.
    auto file = [](const httplib::Request& req, httplib::Response& res) {
        const EmbeddedFile* f = findEmbeddedFile(req.path == "/" ? "/index.html" : req.path);
        if (!f) {
            send(res, ApiReply{404, "text/plain", "not found\n", {}});
            return;
        }
        res.set_content(f->bytes.data(), f->bytes.size(), (std::string(f->mediaType) + "; charset=utf-8").c_str());
    };
    http.Get("/", file);
    http.Get(R"(/[a-z-]+\.(js|css))", file);

    PreviewApi& api = s.api;
    http.Get("/api/state", [&api](const httplib::Request&, httplib::Response& res) { send(res, api.state()); });
    // At most nine digits, so the largest number, 999999999, fits an int and stoi cannot overflow.
    // A longer number matches no route.
    http.Get(R"(/api/pictures/(\d{1,9}))", [&api](const httplib::Request& req, httplib::Response& res) {
        send(res, api.picturePixels(std::stoi(req.matches[1])));
    });
    // The inner lambda captures `call` by value, because the helper's arguments are gone by the
    // time a request arrives.
    auto post = [&http](const char* path, auto call) {
        http.Post(path, [call](const httplib::Request& req, httplib::Response& res) { send(res, call(req)); });
    };
    post("/api/preview", [&api](const httplib::Request& req) { return api.preview(req.body); });
    post("/api/strip", [&api](const httplib::Request& req) { return api.strip(req.body); });
    post("/api/check", [&api](const httplib::Request& req) { return api.check(req.body); });
    post("/api/accept", [&api](const httplib::Request& req) { return api.accept(req.body); });
    post("/api/cancel", [&api](const httplib::Request& req) { return api.cancel(req.body); });
    post("/api/save", [&api](const httplib::Request& req) { return api.save(req.body); });
    post("/api/load", [&api](const httplib::Request& req) { return api.load(req.body); });
    // The body is the file itself, not a form. Without the X-File-Name header the name is empty
    // and the store shows "upload".
    post("/api/pictures", [&api](const httplib::Request& req) {
        return api.upload(req.body, percentDecoded(req.get_header_value("X-File-Name")));
    });
}

// stop() does not wait for run(), which still writes to State as it ends, so run() must have
// returned before the server is destroyed.
PreviewServer::~PreviewServer() { stop(); }

// The port really bound, also when the options asked for 0.
int PreviewServer::port() const { return state_->port; }

namespace {

std::string addressWith(const std::string& listen, int port, const std::string& token) {
    std::string name = listen;
    if (isWildcard(listen)) {
        char host[256] = {};
        name = ::gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "127.0.0.1";
    }
    return "http://" + hostPort(name, port) + "/?token=" + token;
}

}  // namespace

std::string PreviewServer::address() const {
    return addressWith(state_->listenAddress, state_->port, state_->guard->token());
}

// runPreview hands this address to the browser as a program argument, so it carries the guard's
// oneTimeToken() and not the token in the printed address.
std::string PreviewServer::oneTimeAddress() {
    return addressWith(state_->listenAddress, state_->port, state_->guard->oneTimeToken());
}

const std::vector<std::string>& PreviewServer::hosts() const { return state_->hosts; }

const std::string& PreviewServer::token() const { return state_->guard->token(); }

// Blocks until stop() is called or the socket fails, and sets `ended` in either case. A stop()
// that falls between the check and the start of listening finds nothing to stop, which is why
// runPreview's watcher repeats it until ended() is true.
void PreviewServer::run() {
    if (!state_->stopping) state_->http.listen_after_bind();
    state_->ended = true;
}

// The flag is set first, so a run() that has not begun yet returns without listening. Can be
// called more than once, as the watcher and the destructor do.
void PreviewServer::stop() {
    state_->stopping = true;
    state_->http.stop();
}

bool PreviewServer::ended() const { return state_->ended; }

}  // namespace qor::tool
