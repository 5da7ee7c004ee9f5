#include "ui/shell/links.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "tests/kit/gui_app.h"
#include "tests/support/recording_announcer.h"

namespace talvoro::ui {
namespace {

// The menu's items as a flat list: a submenu's items follow its own label.
struct Item {
  wxString label;
  int id;
  bool submenu;
};

// Goes one level deep, which covers the submenu of links. The ids are kept so that a test can fire
// an item without showing the menu.
std::vector<Item> items(wxMenu& menu) {
  std::vector<Item> out;
  for (wxMenuItem* item : menu.GetMenuItems()) {
    out.push_back({item->GetItemLabel(), item->GetId(), item->IsSubMenu()});
    if (item->IsSubMenu()) {
      for (wxMenuItem* inner : item->GetSubMenu()->GetMenuItems()) {
        out.push_back({inner->GetItemLabel(), inner->GetId(), false});
      }
    }
  }
  return out;
}

std::vector<std::string> labels(wxMenu& menu) {
  std::vector<std::string> out;
  for (auto const& item : items(menu)) out.push_back(item.label.utf8_string());
  return out;
}

class LinkItems : public ::testing::Test {
 protected:
  LinkItems() {
    // The launcher captures this, so it must not outlive the fixture. The destructor puts the
    // saved one back before any member is destroyed.
    detail::browserLauncher() = [this](std::string const& address, std::function<void()> failed) {
      opened.push_back(address);
      later.push_back(std::move(failed));
      return launches;
    };
  }
  ~LinkItems() override { detail::browserLauncher() = saved; }

  // ProcessEvent runs the handler before it returns, warning box included, so results can be
  // checked right after the call.
  void fire(wxMenu& menu, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    menu.ProcessEvent(event);
  }

  kit::testing::Frame frame;
  testing::RecordingAnnouncer announcer;
  std::vector<std::string> opened;
  bool launches = true;
  // What each launch is given to call once the start fails after all.
  std::vector<std::function<void()>> later;
  // Default member initializers run before the constructor's body, so this holds the launcher that
  // was set before the body replaces it.
  detail::BrowserLauncher saved = detail::browserLauncher();
};

TEST_F(LinkItems, MenuShapeFollowsTheLinksFound) {
  const std::string ellipsis = "Open lin&k\xE2\x80\xA6";
  const struct {
    const char* text;
    std::vector<std::string> labels;
  } cases[] = {
      {"no link here", {}},
      {"See https://a.example/walk.", {ellipsis}},
      {"Open HTTPS://A.example/x now", {ellipsis}},
      {"only https:// and http://).,", {}},
      {"twice https://a.example/x https://a.example/x", {ellipsis}},
      {"https://a.example/?q=1&r=2 and http://b.example/", {"Open lin&k", "https://a.example/?q=1&&r=2",
                                                            "http://b.example/"}},
      {"https://a.example/x\xC2\xA0next https://b.example/y", {"Open lin&k", "https://a.example/x",
                                                              "https://b.example/y"}},
  };
  for (const auto& c : cases) {
    wxMenu menu;
    appendLinkItems(menu, frame.get(), announcer, c.text);
    EXPECT_EQ(labels(menu), c.labels) << c.text;
  }
}

TEST_F(LinkItems, OpensOnlyAfterTheWarning) {
  wxMenu menu;
  appendLinkItems(menu, frame.get(), announcer, "Look: HTTPS://a.example/walk.");
  const int id = items(menu).at(0).id;

  // wxExpectModal answers the box in the user's place and the macro fails the test if no box
  // appears, so both the question and the answer are checked.
  wxTEST_DIALOG(fire(menu, id), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(announcer.spoken.empty());

  wxTEST_DIALOG(fire(menu, id), wxExpectModal<wxMessageDialog>(wxID_OK));
  EXPECT_EQ(opened, std::vector<std::string>{"HTTPS://a.example/walk"});
  EXPECT_TRUE(announcer.spoken.empty());  // a successful launch is not announced
}

TEST_F(LinkItems, SubmenuItemsOpenTheirOwnLinkAndAFailedLaunchIsSpoken) {
  wxMenu menu;
  appendLinkItems(menu, frame.get(), announcer, "https://a.example/\"q\" https://b.example/?x=1&y=2");
  const auto all = items(menu);
  // The submenu's own label comes first, so all[1] and all[2] are the two links.
  ASSERT_EQ(all.size(), 3u);
  // The launcher records the address before it returns false, so opened still lists both.
  launches = false;
  wxTEST_DIALOG(fire(menu, all[1].id), wxExpectModal<wxMessageDialog>(wxID_OK));
  wxTEST_DIALOG(fire(menu, all[2].id), wxExpectModal<wxMessageDialog>(wxID_OK));
  // The quote cannot reach the launcher as such.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/%22q%22", "https://b.example/?x=1&y=2"}));
  ASSERT_EQ(announcer.spoken.size(), 2u);
  EXPECT_EQ(announcer.spoken[0].first, "Couldn't open the link");
  EXPECT_EQ(announcer.spoken[0].second, a11y::Priority::interrupt);
}

// The launch returns before the browser is known to take the address: a
// start that fails after it is spoken all the same, once.
TEST_F(LinkItems, AStartThatFailsAfterTheLaunchIsSpoken) {
  wxTEST_DIALOG(openLink(frame.get(), announcer, "https://a.example/x"), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_EQ(later.size(), 1u);
  EXPECT_TRUE(announcer.spoken.empty());
  // The launch itself returned true. Calling the stored callback now plays the part of a browser
  // that fails later.
  later[0]();
  ASSERT_EQ(announcer.spoken.size(), 1u);
  EXPECT_EQ(announcer.spoken[0].first, "Couldn't open the link");
  EXPECT_EQ(announcer.spoken[0].second, a11y::Priority::interrupt);
}

// openLink is public: an address from anywhere else is opened only when it
// is a web address, without a warning first when it is not.
TEST_F(LinkItems, OnlyWebAddressesAreOpened) {
  for (char const* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://a.example/x", "-x https://a.example",
                              "https:", "mailto:ann@example.org"}) {
    // Cleared for each address, so that the count of one below belongs to this address alone.
    // opened is left as it is and must stay empty through the whole loop.
    announcer.spoken.clear();
    openLink(frame.get(), announcer, address);
    EXPECT_TRUE(opened.empty()) << address;
    ASSERT_EQ(announcer.spoken.size(), 1u) << address;
    EXPECT_EQ(announcer.spoken[0].first, "Couldn't open the link");
  }
  // The scheme is matched without regard to case, and the address is passed on as it was written.
  wxTEST_DIALOG(openLink(frame.get(), announcer, "Http://a.example/x"), wxExpectModal<wxMessageDialog>(wxID_OK));
  EXPECT_EQ(opened, std::vector<std::string>{"Http://a.example/x"});
}

}  // namespace
}  // namespace talvoro::ui
