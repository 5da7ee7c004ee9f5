// A long conversation read back to its start, on a virtual display with the
// local service in process: a conversation of 10,000 messages is opened on
// its newest page, then paged back page by page (400 pages of 25, each asked
// for as the top row is selected), then stepped through row by row from the
// top. Printed: milliseconds per page (first, median, last) for the whole
// page (request, reading, merge, list refresh) and for the merge alone,
// microseconds per step down (selection and the line a screen reader reads),
// and the process's resident memory before and after.
// Goals: the last pages take at most twice the first; a step takes under
// 1 ms; resident memory grows less than 50 MB.
// Without a display or a session bus the program runs itself again under
// xvfb-run and a session bus of its own.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/toolkit.h"
#include "bench/virtual_display.h"
#include "format/conversation.h"
#include "kit/virtual_list.h"
#include "platform/http/http.h"
#include "sdk/endpoints.h"
#include "sdk/models/ListMessagesResponse.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"
#include "ui/conversations/conversation_rules.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using talvoro::sdk::models::Message;

constexpr int kMessages = 10000;
constexpr std::int64_t kConversation = 42;

using talvoro::bench::settle;

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The rows as the page's list source gives them.
class Rows : public kit::ListSource {
 public:
  std::size_t rowCount() const override { return messages.size(); }
  std::string rowId(std::size_t row) const override { return std::to_string(messages[row].id); }
  wxString rowText(std::size_t row) const override {
    return wxString::FromUTF8(talvoro::format::messageLabel(messages[row], now, false));
  }
  wxString cellText(std::size_t row, std::size_t) const override { return rowText(row); }
  talvoro::ui::MessageStore messages;
  talvoro::format::TimePoint now =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
};

struct Page {
  std::vector<Message> items;
  bool more = false;
  std::optional<std::string> cursor;
};

Page fetch(talvoro::localservice::LocalService& service, std::string const& token,
           talvoro::ui::MessagePage kind, std::optional<std::string> const& cursor) {
  auto const request = talvoro::sdk::endpoints::Messages::listMessages(talvoro::sdk::ConversationId{kConversation},
                                                                         talvoro::ui::messagePageQuery(kind, cursor));
  talvoro::http::Request http;
  http.url = service.api.url() + request.target();
  http.headers.add("Authorization", "Bearer " + token);
  http.timeout = 10s;
  auto const answer = talvoro::http::defaultClient().perform(http);
  auto const data = nlohmann::json::parse(answer.body).get<talvoro::sdk::models::ListMessagesResponse>().data;
  return {data.items, data.has_more, data.next_cursor};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  talvoro::bench::onVirtualDisplay(argc, argv, TALVORO_BENCH_DBUS_SESSION);
  wxEventLoop loop;
  if (!talvoro::bench::startToolkit("conversation_bench", loop)) return 1;
  {
    talvoro::localservice::LocalService::Options options;
    options.people = true;
    talvoro::localservice::LocalService service(options);
    std::string const token = talvoro::localservice::testing::signInByCode(service, "bench@example.org");
    talvoro::localservice::RecordedRequest who;
    who.headers.emplace_back("Authorization", "Bearer " + token);
    std::string const me = service.world().caller(who).value_or("");
    service.conversations->add("group", "Long talk", {me, "c-ana", "c-ben"}, kConversation);
    for (int i = 0; i < kMessages; ++i)
      service.conversations->post(kConversation, i % 2 ? "c-ana" : "c-ben",
                                  {{"type", "text"}, {"text", "Message number " + std::to_string(i) + " of the long talk"}});

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Conversation bench", wxDefaultPosition, wxSize(800, 600));
    auto* panel = new wxPanel(frame);
    panel->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
    settle();

    Rows rows;
    kit::VirtualListOptions listOptions;
    listOptions.label = "Messages";
    listOptions.backend = kit::ListBackendDataView;
    kit::VirtualList list(panel, rows, listOptions);
    panel->GetSizer()->Add(list.window(), 1, wxEXPAND);
    panel->Layout();
    settle();
    double const before = residentMb();

    Page page = fetch(service, token, talvoro::ui::MessagePage::First, std::nullopt);
    talvoro::ui::mergeMessagePage(rows.messages, std::move(page.items), talvoro::ui::MessagePage::First);
    list.refresh(true);
    list.selectRow(rows.messages.size() - 1);
    settle();

    std::vector<double> pages, merges;
    while (page.more) {
      auto const start = Clock::now();
      list.selectRow(0);  // the top row asks for the page before
      Page older = fetch(service, token, talvoro::ui::MessagePage::Older, page.cursor);
      auto const mergeStart = Clock::now();
      talvoro::ui::mergeMessagePage(rows.messages, std::move(older.items), talvoro::ui::MessagePage::Older);
      merges.push_back(ms(Clock::now() - mergeStart));
      list.refresh(true);
      settle();
      pages.push_back(ms(Clock::now() - start));
      page.more = older.more;
      page.cursor = older.cursor;
    }

    auto const stepStart = Clock::now();
    std::size_t reads = 0;
    for (std::size_t row = 0; row < rows.messages.size(); ++row) {
      list.selectRow(row);
      reads += static_cast<std::size_t>(rows.rowText(row).length());
      settle();
    }
    double const stepUs = std::chrono::duration<double, std::micro>(Clock::now() - stepStart).count() /
                          static_cast<double>(rows.messages.size());
    double const after = residentMb();

    std::printf("messages loaded: %zu in %zu older pages (read %zu characters)\n", rows.messages.size(), pages.size(),
                reads);
    if (!pages.empty()) {
      std::size_t const tail = std::min<std::size_t>(10, pages.size());
      std::vector<double> const last(pages.end() - static_cast<std::ptrdiff_t>(tail), pages.end());
      std::printf("page: first %.2f ms, median %.2f ms, last %.2f ms (median of the last %zu: %.2f ms; goal: at most twice the first pages')\n",
                  pages.front(), median(pages), pages.back(), tail, median(last));
      std::printf("merge alone: first %.3f ms, median %.3f ms, last %.3f ms\n", merges.front(), median(merges),
                  merges.back());
    }
    std::printf("step down: %.1f us per row (goal: under 1000 us)\n", stepUs);
    std::printf("resident memory: %.1f MB before, %.1f MB after, %.1f MB more (goal: under 50 MB)\n", before, after,
                after - before);
    frame->Destroy();
    settle();
  }
  talvoro::bench::stopToolkit();
  return 0;
}
