// The window that owns a Windows mail client's send dialog: the handle the face gives the desk
// goes through the dispatcher's mail session into MAPISendMail's ulUIParam.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/window_model.h"
#include "mail/mapi_send.h"
#include "support/fake_window_view.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "util/cp1251.h"

namespace varsel {
namespace {

struct MapiCall {
  std::uintptr_t session, uiParam;
  MapiULong flags;
  MapiULong files;
};
std::vector<MapiCall> recorded;

// Stands in for MAPI32.DLL's MAPISendMail.
MapiULong VARSEL_MAPI_CALL RecordingSendMail(std::uintptr_t session, std::uintptr_t uiParam,
                                             MapiMessage* message, MapiULong flags, MapiULong) {
  recorded.push_back({session, uiParam, flags, message->nFileCount});
  return SUCCESS_SUCCESS;
}

TEST(MapiParent, TheWindowsHandleReachesMapiSendMail) {
  struct Row {
    const char* name;
    bool set;
    std::uintptr_t handle;
  } rows[] = {
      {"no handle given", false, 0},
      {"a handle", true, 0x5E1F00D},
      {"a handle with the high bits set", true, ~std::uintptr_t{0} - 0x10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    recorded.clear();
    test::TempDir dir;
    test::WriteBytes(dir / "OSTREL.CNF", Win1251("[Station]\r\nStationInd=26063\r\nARVK=1\r\n"
                                                 "[OPTIONS]\r\nSrc=" + dir.path() + "ascents\r\n"
                                                 // the mail client a Windows station has
                                                 "[MAIL]\r\nClient=mapi\r\n"));
    test::WriteBytes(dir / "ascents/14.12.2026-05.30.info", "info\r\n");
    ScriptedDialogs dialogs;
    FixedClock clock{test::At(2026, 12, 14, 10)};
    FakeWindowView view;
    MainWindowModel model(dir.path(), dialogs, clock, view);
    if (r.set) model.SetNativeWindow(r.handle);
    ASSERT_TRUE(model.FormCreate());
    view.nextChoice = dir / "ascents/14.12.2026-05.30.info";
    model.btnAscentClick();
    ASSERT_TRUE(model.AscentSelected());

    Dispatcher& dispatcher = model.dispatcher();
    dispatcher.makeBufrProduct = [&](const BufrRequest&, SoundingRecord&, OperatorDialogs&,
                                     const Clock&) {
      BufrProduct product;
      product.path = dir / "A_bulletin.bin";
      product.ready = true;
      return product;
    };
    // SendMail with MAPI32.DLL's entry recorded instead of loaded.
    dispatcher.sendMail = [](const std::string& subject, const std::string& body,
                             const std::vector<std::string>* bcc,
                             const std::vector<std::string>* cc, const std::vector<std::string>& to,
                             const std::vector<std::string>* attachments, bool dialog,
                             const MailSession& session) {
      OwnedMapiMessage built(subject, body, bcc, cc, to, attachments);
      return MailResultOf(CallMapiSendMail(RecordingSendMail, built.message(), SendMailFlags(dialog), session));
    };
    model.btnSendClick(6);  // BUFR-AB
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].uiParam, r.handle);
    EXPECT_EQ(recorded[0].session, 0u);  // no logon session: the client opens its own
    EXPECT_EQ(recorded[0].flags, SendMailFlags(true));
    EXPECT_EQ(recorded[0].files, 1u);
    EXPECT_TRUE(dialogs.shown().empty());
  }
}

}  // namespace
}  // namespace varsel
