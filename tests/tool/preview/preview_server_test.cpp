// The preview server's request handling, over real HTTP on 127.0.0.1: who
// gets in, what each call answers, and that every answer is the module's.
#include "tools/qor-filter/preview/preview_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "standin/module_loader.h"
#include "tests/tool/tool_harness.h"
#include "tools/qor-filter/preview/picture_store.h"

namespace qor::tool::testing {
namespace {

using nlohmann::json;

// Shared by the picture store and the upload test, which posts 100 bytes more than this.
constexpr size_t kUploadLimit = 100000;

// Gives each test a module session, a picture store and a running server of its own. Requests are
// answered off the test's thread, while tests read the session directly once a reply is in. The
// cookie is built from the server's port and token, so the helpers can act as a page that has
// already been let in.
class PreviewServerTest : public ::testing::Test {
protected:
    PreviewServerTest()
        : session(standin::moduleBesideExecutable()), pictures(5000, kUploadLimit), picture(randomToolImage(61, 50, 7)) {
        // The first picture gets id 1, which the requests below rely on. Its 61 x 50 = 3050 pixels
        // fit the store's limit of 5000.
        pictures.addImage(picture, "random");
        server = std::make_unique<PreviewServer>(session, pictures, PreviewServerOptions{});
        serving = std::thread([this] { server->run(); });
        // The port is known as soon as the server is constructed, so this need not wait for run()
        // to start.
        host = "127.0.0.1:" + std::to_string(server->port());
        cookie = "qor_preview_" + std::to_string(server->port()) + "=" + server->token();
    }
    ~PreviewServerTest() override {
        // Stop is repeated until the server reports its end, which covers a test that finishes
        // while the thread is still on its way into run(). The join comes before any member is
        // destroyed, as the thread uses them.
        do {
            server->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (!server->ended());
        serving.join();
    }

    // A client that holds the cookie, as the page does after its first visit.
    httplib::Client client(bool withCookie = true) {
        httplib::Client c("127.0.0.1", server->port());
        // Setting default headers replaces the earlier set, so tests that add another header must
        // give the cookie again.
        if (withCookie) c.set_default_headers({{"Cookie", cookie}});
        return c;
    }
    httplib::Result post(const std::string& path, const json& body) {
        return client().Post(path.c_str(), body.dump(), "application/json");
    }
    json panel() { return json::parse(client().Get("/api/state")->body)["panel"]; }
    // Lists the values in the order of the controls, which is also the order requests use: index 0
    // is the effect and index 4 the divisor.
    json shownValues() {
        const json shown = panel();
        json values = json::array();
        for (const json& c : shown["controls"]) values.push_back(c["value"]);
        return values;
    }

    // The session and the pictures are declared before the server that is made from them, so they
    // are constructed first and destroyed last.
    ModuleSession session;
    PictureStore pictures;
    Image picture;
    std::unique_ptr<PreviewServer> server;
    std::thread serving;
    std::string host;
    std::string cookie;
};

// The effect is a number, while the matrix rows and the divisor are texts, as typed into fields.
const json kSharpenByHand = json::parse(R"([0, ["0","-1","0"], ["-1","5","-1"], ["0","-1","0"], "1"])");

TEST_F(PreviewServerTest, RefusesEveryRequestWithoutTheTokenOrUnderAnotherName) {
    for (const char* path : {"/", "/preview.js", "/api/state", "/api/pictures/1"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(client(false).Get(path)->status, 403);
        httplib::Client rebound = client();
        // The cookie is the right one here, so the refusal can come from the Host header alone.
        rebound.set_default_headers({{"Cookie", cookie}, {"Host", "rebound.example:" + std::to_string(server->port())}});
        EXPECT_EQ(rebound.Get(path)->status, 403);
    }
    // The body is a bare array without the "values" key, yet the answer is 403 and not 400: access
    // is judged before the body is looked at.
    EXPECT_EQ(client(false).Post("/api/accept", kSharpenByHand.dump(), "application/json")->status, 403);
    httplib::Client foreign = client();
    foreign.set_default_headers({{"Cookie", cookie}, {"Origin", "http://evil.example"}});
    EXPECT_EQ(foreign.Post("/api/accept", json{{"values", kSharpenByHand}}.dump(), "application/json")->status, 403);
    // After all the refusals the rightful client is still served.
    EXPECT_EQ(client().Get("/api/state")->status, 200);
}

TEST_F(PreviewServerTest, TheTokenInTheAddressBecomesACookieAndLeavesTheAddress) {
    const auto reply = client(false).Get(("/?token=" + server->token()).c_str());
    ASSERT_EQ(reply->status, 303);
    // Redirecting to "/" takes the token out of the address the browser shows.
    EXPECT_EQ(reply->get_header_value("Location"), "/");
    EXPECT_EQ(reply->get_header_value("Set-Cookie"), cookie + "; Path=/; HttpOnly; SameSite=Strict");
    // The token grants nothing but the cookie: an API call with it in the
    // address is refused.
    EXPECT_EQ(client(false).Get(("/api/state?token=" + server->token()).c_str())->status, 403);
    EXPECT_EQ(client(false).Get("/?token=0123")->status, 403);
    // A browser that holds the cookie is sent on without the token too.
    EXPECT_EQ(client().Get(("/?token=" + server->token()).c_str())->status, 303);
    // With the cookie, even a wrong token in the address leads to the plain page, because the
    // cookie already proves access.
    EXPECT_EQ(client().Get("/?token=0123")->status, 303);
}

TEST_F(PreviewServerTest, ServesThePageWithHeadersThatKeepItToItself) {
    const auto page = client().Get("/");
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("<script src=\"/preview.js\""), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(client().Get("/preview.js")->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(client().Get("/other.js")->status, 404);
    // A path that climbs out of the root gets the same 404 as any unknown name.
    EXPECT_EQ(client().Get("/../etc/passwd")->status, 404);
}

TEST_F(PreviewServerTest, StateHoldsTheModulesPanelAndThePictures) {
    const json state = json::parse(client().Get("/api/state")->body);
    EXPECT_EQ(state["panel"]["title"], "Qor Image Processor");
    EXPECT_EQ(state["panel"]["controls"].size(), 5u);
    EXPECT_EQ(state["pictures"], json::parse(R"([{"id": 1, "name": "random", "width": 61, "height": 50}])"));
    const auto pixels = client().Get("/api/pictures/1");
    ASSERT_EQ(pixels->status, 200);
    ASSERT_EQ(pixels->body.size(), 4u * 61 * 50);
    // Pixel 60 is the last of the 61 in the first line, and + 1 picks its second colour byte.
    EXPECT_EQ(uint8_t(pixels->body[4 * 60 + 1]), picture.at(60, 0)[1]);
    EXPECT_EQ(uint8_t(pixels->body[4 * 60 + 3]), 255);
    EXPECT_EQ(client().Get("/api/pictures/2")->status, 404);
}

TEST_F(PreviewServerTest, APreviewIsThePictureAsTheModuleFiltersIt) {
    const auto reply = post("/api/preview", {{"picture", 1}, {"values", kSharpenByHand}});
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->get_header_value("X-Width"), "61");
    EXPECT_EQ(reply->get_header_value("X-Height"), "50");
    // Builds the same settings by hand and filters through the module directly, so the server's
    // reply is compared with the module's result.
    filter::FilterInstance settings = withEffect(0);
    const double kernel[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    std::memcpy(settings.coefficients, kernel, sizeof kernel);
    settings.divisor = 1;
    const Image expected = moduleResult(picture, settings);
    ASSERT_EQ(reply->body.size(), 4u * 61 * 50);
    Image shown = blankImage(61, 50);
    // Copies three of every four bytes, dropping the alpha that the reply adds.
    for (size_t i = 0; i < size_t(61 * 50); ++i) std::memcpy(&shown.rgb[3 * i], &reply->body[4 * i], 3);
    EXPECT_TRUE(samePixels(shown, expected));
    // A preview stores nothing.
    EXPECT_EQ(shownValues()[4], "9");
}

TEST_F(PreviewServerTest, TheStripHoldsEveryPopupItemOnASmallCopy) {
    const auto reply = post("/api/strip", {{"picture", 1}, {"values", kSharpenByHand}});
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->get_header_value("X-Tile-Count"), "10");
    // The tiles follow one another in the body, so the tile of effect n starts at byte n * tile.
    const size_t tile = 4u * 61 * 50;  // small enough to be its own tile
    ASSERT_EQ(reply->body.size(), 10 * tile);
    // Starts at 1 because item 0 is filtered with the edited matrix from the request, which
    // withEffect(0) alone does not hold.
    for (int32_t effect = 1; effect < 10; ++effect) {
        SCOPED_TRACE(effect);
        const Image expected = moduleResult(picture, withEffect(effect));
        // Pixel 70 in a line width of 61 is x = 9, y = 1, and + 2 picks the third colour byte.
        EXPECT_EQ(uint8_t(reply->body[size_t(effect) * tile + 4 * 70 + 2]), expected.at(9, 1)[2]);
    }
}

TEST_F(PreviewServerTest, TheCheckReportsTheEditedKernel) {
    const auto reply = post("/api/check", {{"picture", 1}, {"values", kSharpenByHand}});
    ASSERT_EQ(reply->status, 200) << reply->body;
    const std::string report = json::parse(reply->body)["report"];
    EXPECT_NE(report.find("kernel: 0 -1 0  / -1 5 -1  / 0 -1 0  divisor 1"), std::string::npos) << report;
    EXPECT_NE(report.find("on random (61x50)"), std::string::npos) << report;
}

TEST_F(PreviewServerTest, AcceptStoresByTheModulesRulesAndCancelKeepsTheSettings) {
    json values = kSharpenByHand;
    // A divisor of zero tells the two calls apart: cancel keeps the stored 9, whereas accept
    // stores 1 in its place.
    values[4] = "0";
    auto reply = post("/api/cancel", {{"values", values}});
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(session.fields().divisor, 9.0);
    EXPECT_EQ(session.fields().coefficients[4], 0.0);
    reply = post("/api/accept", {{"values", values}});
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(session.fields().divisor, 1.0);
    // The centre of the matrix went from 0 to 5, so accept stored the rows along with the
    // corrected divisor.
    EXPECT_EQ(session.fields().coefficients[4], 5.0);
    EXPECT_EQ(json::parse(reply->body)["panel"]["controls"][4]["value"], "1");
}

TEST_F(PreviewServerTest, SaveStoresThenAnswersTheModulesRecordAndLoadReadsOne) {
    const auto saved = post("/api/save", {{"values", kSharpenByHand}});
    ASSERT_EQ(saved->status, 200) << saved->body;
    const standin::SettingsBytes record = session.saveRecord();
    EXPECT_EQ(saved->body, std::string(record.begin(), record.end()));
    // The text takes 25 bytes and zeros follow. The length is given explicitly because a string
    // built from the bare literal would end at the first zero.
    EXPECT_EQ(saved->body.substr(0, 30), std::string("1 0 0 -1 0 -1 5 -1 0 -1 0\0\0\0\0", 30));
    EXPECT_NE(saved->get_header_value("Content-Disposition").find("attachment"), std::string::npos);

    std::string other(128, '\0');
    // Copies the 21 characters of the text over the start of 128 zero bytes: divisor 4, effect 2,
    // then the coefficients from 9 down to 1.
    std::memcpy(other.data(), "4 2 9 8 7 6 5 4 3 2 1", 21);
    auto loaded = client().Post("/api/load", other, "application/octet-stream");
    ASSERT_EQ(loaded->status, 200) << loaded->body;
    EXPECT_EQ(json::parse(loaded->body)["panel"]["controls"][0]["value"], 2);
    EXPECT_EQ(session.fields().divisor, 4.0);
    EXPECT_EQ(session.fields().coefficients[0], 9.0);
    loaded = client().Post("/api/load", other.substr(0, 127), "application/octet-stream");
    EXPECT_EQ(loaded->status, 400);
    EXPECT_NE(loaded->body.find("exactly 128 bytes; this file has 127"), std::string::npos) << loaded->body;
    // The record that was one byte short changed nothing; the divisor is still that of the good
    // one.
    EXPECT_EQ(session.fields().divisor, 4.0);
}

TEST_F(PreviewServerTest, RequestsThatDoNotFitAreRefusedWith400) {
    // In order: not JSON, no values, a picture id given as text, four values in place of five, a
    // divisor that is not a number, and values that are not a list.
    const std::pair<std::string, std::string> cases[] = {
        {"/api/preview", "not json"},
        {"/api/preview", R"({"picture": 1})"},
        {"/api/preview", R"({"picture": "1", "values": []})"},
        {"/api/preview", R"({"picture": 1, "values": [0, null, null, null]})"},
        {"/api/accept", R"({"values": [0, null, null, null, "zero"]})"},
        {"/api/strip", R"({"picture": 1, "values": 3})"},
    };
    for (const auto& [path, body] : cases) {
        SCOPED_TRACE(path + " " + body);
        const auto reply = client().Post(path.c_str(), body, "application/json");
        EXPECT_EQ(reply->status, 400);
        EXPECT_TRUE(json::parse(reply->body).contains("error")) << reply->body;
    }
    // Still the initial divisor, so none of the refused requests stored a part of its values.
    EXPECT_EQ(session.fields().divisor, 9.0);
    // This request is well formed but names a picture that does not exist, so it gets 404 and not
    // 400.
    EXPECT_EQ(post("/api/preview", {{"picture", 9}, {"values", kSharpenByHand}})->status, 404);
}

TEST_F(PreviewServerTest, UploadsAreLimitedInBytesAndPixelsAndNamedWithoutFolders) {
    ScratchDir dir;
    // Sends the bytes of a PPM file as the body and the file name in a header, where it is
    // percent-encoded.
    auto upload = [&](const Image& image, const std::string& name) {
        writeFixture(dir / "up.ppm", image);
        httplib::Client c = client();
        c.set_default_headers({{"Cookie", cookie}, {"X-File-Name", name}});
        return c.Post("/api/pictures", fileBytes(dir / "up.ppm"), "application/octet-stream");
    };
    auto reply = upload(randomToolImage(40, 30, 3), "%2Fhome%2Fsomeone%2Fshot%201.ppm");
    ASSERT_EQ(reply->status, 200) << reply->body;
    // "%2F" decodes to a slash and "%20" to a space, and just the part after the last slash is
    // kept.
    EXPECT_EQ(json::parse(reply->body)["picture"]["name"], "shot 1.ppm");
    EXPECT_EQ(json::parse(client().Get("/api/state")->body)["pictures"].size(), 2u);

    // At three bytes a pixel this is about 15300 bytes, well under the byte limit, so the refusal
    // comes from the pixel count.
    reply = upload(randomToolImage(100, 51, 3), "big.ppm");  // 5100 pixels, the limit 5000
    EXPECT_EQ(reply->status, 400);
    EXPECT_NE(reply->body.find("big.ppm"), std::string::npos) << reply->body;
    // The error names the file as the user knows it and must not show a name starting with
    // "upload-".
    EXPECT_EQ(reply->body.find("upload-"), std::string::npos) << reply->body;

    httplib::Client c = client();
    EXPECT_EQ(c.Post("/api/pictures", std::string(kUploadLimit + 100, 'x'), "application/octet-stream")->status, 413);
    // The header promises one pixel, but no pixel data follows.
    EXPECT_EQ(c.Post("/api/pictures", std::string("P6\n1 1\n255\n"), "application/octet-stream")->status, 400);
    // Still the first picture and the one good upload, so the refused ones left nothing in the
    // store.
    EXPECT_EQ(json::parse(client().Get("/api/state")->body)["pictures"].size(), 2u);
}

}  // namespace
}  // namespace qor::tool::testing
