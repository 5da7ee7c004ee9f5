// The further pondle actions and the playlist screens over the program's
// real services and the local service in process, with a user signed in.
// Modal forms and questions are answered through wxTEST_DIALOG.
#pragma once

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/form_dialog.h"
#include "tests/support/form_answer.h"
#include "tests/support/message_answer.h"
#include "sdk/models/Pondle.h"
#include "tests/support/view_fixture.h"

namespace talvoro::ui::testing {

using localservice::Reply;
using namespace std::chrono_literals;

using talvoro::testing::Answer;
using talvoro::testing::WithForm;

class ActionsTest : public talvoro::testing::ViewTest {
 protected:
  ActionsTest() {
    signIn();
    // The user's own pondle, another's, and another's in a bubble the user moderates.
    std::lock_guard lock(service.world().mutex);
    auto& world = service.world();
    nlohmann::json const* known = world.profile(userId);
    nlohmann::json me = known ? *known : nlohmann::json{{"id", userId}, {"username", "ann"}, {"full_name", "Ann"}};
    nlohmann::json own = *world.pondle("p-1");
    own["public_id"] = "p1";
    own["author"] = me;
    own["visibility"] = "followers";
    world.pondles.push_back(own);
    nlohmann::json inBubble = *world.pondle("p-2");
    inBubble["public_id"] = "pb";
    inBubble["bubble"] = {{"public_id", "b-1"}, {"name", "Night Walks"}};
    world.pondles.push_back(inBubble);
  }

  sdk::models::Pondle pondle(std::string const& id) {
    std::lock_guard lock(service.world().mutex);
    auto const* record = service.world().pondle(id);
    return record ? record->get<sdk::models::Pondle>() : sdk::models::Pondle{};
  }

  // The body of the last request with this method and path.
  nlohmann::json lastBody(std::string const& method, std::string const& path) const {
    nlohmann::json body;
    for (auto const& request : service.api.requests())
      if (request.method == method && request.path == path) body = nlohmann::json::parse(request.body, nullptr, false);
    return body;
  }

  bool saidStarting(std::string const& prefix) const {
    for (auto const& text : said())
      if (text.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Presses the form's OK and waits until its submit has answered.
  void submit(kit::FormDialog* form) {
    form->submit();
    pumpUntil([&] { return !form->isBusy(); });
  }
};

}  // namespace talvoro::ui::testing
