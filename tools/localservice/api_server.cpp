/*
 * Answers the API's requests over HTTP from three sources in turn: a script set for the method and
 * path, a route added with on(), then the data set. State owns them together with the host, and a
 * catch-all handler for each method leads into State::handle. The other methods of ApiServer pass
 * their settings on to State.
 */
#include "tools/localservice/api_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>


#include "tools/localservice/data_set.h"
#include "tools/localservice/http_host.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

struct ApiServer::State {
  // Declared before `data`, which is built from it.
  std::shared_ptr<World> world;
  DataSet data;
  Scripts& scripts;
  RequestLog& log;
  Router routes;
  HttpHost host{"API server"};  // last: it stops first

  State(Scripts& scripts, RequestLog& log) : world(std::make_shared<World>()), data(*world), scripts(scripts), log(log) {}

  void handle(httplib::Request const& req, httplib::Response& res) {
    RecordedRequest record = recordOf(req);
    // Recorded before an answer is chosen, so the request is in the log even if no reply gets out.
    std::size_t const entry = log.add(record);
    Reply reply;
    if (auto s = scripts.next(req.method, req.path)) {
      reply = std::move(*s);
    } else if (auto r = routes.answer(record)) {
      reply = std::move(*r);
    } else {
      reply = data.answer(record);
    }
    // Taken now because the reply is moved into send(). The log gets the status only when send()
    // returns true.
    int const status = reply.status;
    if (host.send(std::move(reply), res)) log.answered(entry, status);
  }
};

ApiServer::ApiServer(Options options) : state(std::make_shared<State>(scripts, log)) {
  // Seeding, the media address and the handlers all come before listen(), so the first request
  // finds them in place.
  if (options.people) state->data.seedPeople();
  state->data.setMediaUrl(options.mediaUrl);
  // A plain pointer, since a shared one kept by the host's handlers would make State own itself
  // and never be freed.
  auto* s = state.get();
  auto handler = [s](httplib::Request const& req, httplib::Response& res) { s->handle(req, res); };
  auto& server = s->host.server();
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  s->host.listen({options.host, options.port});
}

int ApiServer::port() const { return state->host.port(); }

std::string ApiServer::url() const { return state->host.url(); }

void ApiServer::setSummary(SummaryCounts const& counts) { state->data.setSummary(counts); }

void ApiServer::summaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits) {
  state->data.setSummaryLimits(std::move(limits));
}

void ApiServer::summaryCounts(std::function<void(std::string const& userId, SummaryCounts& counts)> adjust) {
  state->data.setSummaryCounts(std::move(adjust));
}

void ApiServer::on(std::string method, std::string_view pattern, Router::Handler handler) {
  state->routes.add(std::move(method), pattern, std::move(handler));
}

World& ApiServer::world() { return *state->world; }

}  // namespace talvoro::localservice
