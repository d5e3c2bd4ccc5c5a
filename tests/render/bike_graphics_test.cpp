// A slot's bike graphics set up through a loader that records what it is
// asked for: variant names, the retry in the texture's folder, the
// fall-backs per group, companion maps, number colours and the plate.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "image/number_plate.h"
#include "platform/messages.h"
#include "render/bike_graphics.h"

namespace {

// A game folder in memory.
struct FakeData {
  std::map<std::string, std::string> textures;  // name -> comment text
  std::set<std::string> models;
  std::vector<std::string> names;     // handle - 1 -> name
  std::vector<std::string> asked;     // every texture, map and model name asked for, in order
  std::vector<std::string> posted;
  int plates = 0;                     // uploads
  uint32_t released = 0;              // the last plate replaced
  MipChain last_plate;

  uint32_t handle(const std::string& name) {
    names.push_back(name);
    return uint32_t(names.size());
  }
  std::string name(uint32_t h) const { return h ? names[h - 1] : ""; }
  bool was_asked(const std::string& n) const { return std::find(asked.begin(), asked.end(), n) != asked.end(); }

  BikeAssetLoader loader(bool specular = false) {
    BikeAssetLoader L;
    L.context = this;
    L.texture = [](void* c, const char* n) -> uint32_t {
      FakeData& d = *static_cast<FakeData*>(c);
      d.asked.push_back(n);
      return d.textures.count(n) ? d.handle(n) : 0;
    };
    L.map = L.texture;
    L.model = [](void* c, const char* n) -> uint32_t {
      FakeData& d = *static_cast<FakeData*>(c);
      d.asked.push_back(n);
      return d.models.count(n) ? d.handle(n) : 0;
    };
    L.texture_text = [](void* c, uint32_t h) -> const char* {
      FakeData& d = *static_cast<FakeData*>(c);
      static std::string text;
      text = h ? d.textures[d.name(h)] : "";
      return text.c_str();
    };
    L.plate = [](void* c, const MipChain& chain, uint32_t previous) -> uint32_t {
      FakeData& d = *static_cast<FakeData*>(c);
      d.released = previous;
      d.last_plate = chain;
      ++d.plates;
      return d.handle("plate");
    };
    L.specular_maps = specular;
    return L;
  }

  // What the generated data holds for the first bike (cr125): its parts,
  // the shared ones, and the textures.
  FakeData() {
    for (const char* m : {"@cr125_frame.jm", "@cr125_fork_upper.jm", "@cr125_fork_lower.jm", "@cr125_swingarm.jm",
                          "@cr125_side_plates.jm", "@cr125_front_plate.jm", "@front_wheel.jm", "@rear_wheel.jm",
                          "@rider_head.jm", "@rider_body.jm", "@rider_body_fp.jm", "@rider_plate.jm"})
      models.insert(m);
    textures["@cr125.png"] = "[numberbackground:0.84,0.05,0.07][numberforeground:1,1,1]\n";
    textures["@wheels.png"] = "";
    textures["@rider_body.png"] = "";
    textures["@rider_head.png"] = "";
    message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
  }
  ~FakeData() { message_set_sink(nullptr, nullptr); }
};

const char* const livery_models[] = {"_frame", "_fork_upper", "_fork_lower", "_swingarm"};

}  // namespace

TEST(BikeGraphicsNames, TagsVariantModelsAndTheTexturesFolder) {
  struct Case {
    const char* texture;
    const char* tag;
    const char* frame;   // the frame model asked for
    const char* beside;  // and in the texture's folder
  };
  const Case cases[] = {
      {"@crf250-alt1-red.png", "-alt1", "@crf250_frame-alt1.jm", "@crf250_frame-alt1.jm"},
      {"@liveries/crf250-alt1-red.png", "-alt1", "@crf250_frame-alt1.jm", "@liveries/crf250_frame-alt1.jm"},
      {"@crf250-red-white-blue.png", "-red", "@crf250_frame-red.jm", "@crf250_frame-red.jm"},
      {"@crf250-red.png", "", "@crf250_frame.jm", ""},                  // one "-": no tag
      {"@my-liveries/crf250.png", "", "@crf250_frame.jm", ""},         // a "-" in the folder is not in the name
      {"/home/x/liveries/crf250-b-c.png", "-b", "@crf250_frame-b.jm", "/home/x/liveries/crf250_frame-b.jm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    std::string tag = bike_variant_tag(c.texture);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(tag.empty() ? std::string("@crf250_frame.jm") : bike_variant_model("@crf250_frame.jm", tag), c.frame);
    if (!tag.empty()) {
      EXPECT_EQ(bike_in_texture_folder(c.texture, bike_variant_model("@crf250_frame.jm", tag)), c.beside);
    }
  }
  // A model already named with a variant is cut at its own "-"; one without
  // an extension keeps its whole name.
  EXPECT_EQ(bike_variant_model("@crf250_frame-alt1.jm", "-alt2"), "@crf250_frame-alt2.jm");
  EXPECT_EQ(bike_variant_model("@frame", "-x"), "@frame-x.jm");
}

TEST(BikeGraphicsNames, NumberColoursFromTheLiveryText) {
  struct Case {
    const char* text;
    uint8_t background[3], foreground[3];
  };
  const Case cases[] = {
      {"", {1, 2, 3}, {4, 5, 6}},  // untouched
      {"[numberbackground:1,0.5,0][numberforeground:0,0,0.25]", {255, 128, 0}, {0, 0, 64}},
      {"x [numberforeground:2,-1,0.5] y", {1, 2, 3}, {255, 0, 128}},  // clamped
      {"[numberbackground:0.1,0.2]", {1, 2, 3}, {4, 5, 6}},            // three values or none
      {"[numberbackground: 0.2, 0.4, 1]", {51, 102, 255}, {4, 5, 6}},  // blanks before a number are skipped
      {"[numberbackground:nan,1,1]", {0, 255, 255}, {4, 5, 6}},
      {"[numberbackground 1,1,1]", {1, 2, 3}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t bg[3] = {1, 2, 3}, fg[3] = {4, 5, 6};
    bike_number_colours(c.text, bg, fg);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(bg[k], c.background[k]) << k;
      EXPECT_EQ(fg[k], c.foreground[k]) << k;
    }
  }
}

TEST(BikeGraphicsSetup, DefaultsLoadTheCataloguesFilesAndPrintThePlate) {
  FakeData d;
  d.textures["@cr125_norm.png"] = "";
  BikeGraphics g;
  g.number_texture = 77;  // a plate of an earlier race
  bike_graphics_setup(g, d.loader(), 0, "42", nullptr, "", nullptr, "");
  ASSERT_TRUE(g.ready);
  EXPECT_EQ(g.catalogue_index, 0);
  for (int part = 0; part < BIKE_MODEL_PARTS; ++part) EXPECT_NE(g.models[part], 0u) << part;
  EXPECT_EQ(d.name(g.models[BIKE_MODEL_FRAME]), "@cr125_frame.jm");
  EXPECT_EQ(d.name(g.models[BIKE_MODEL_BODY_FIRST_PERSON]), "@rider_body_fp.jm");
  EXPECT_EQ(g.skins[BIKE_SKIN_LIVERY].name, "@cr125.png");
  EXPECT_EQ(g.skins[BIKE_SKIN_HELMET].name, "@rider_head.png");
  EXPECT_EQ(d.name(g.skins[BIKE_SKIN_LIVERY].normal_map), "@cr125_norm.png");
  EXPECT_EQ(g.skins[BIKE_SKIN_LIVERY].specular_map, 0u);
  EXPECT_FALSE(d.was_asked("@cr125_spec.png"));  // specular maps only with programs
  const uint8_t red[3] = {214, 13, 18};
  EXPECT_TRUE(std::equal(red, red + 3, g.number_background));
  EXPECT_EQ(g.number_foreground[0], 255);
  EXPECT_EQ(d.plates, 1);
  EXPECT_EQ(d.released, 77u);
  EXPECT_EQ(d.name(g.number_texture), "plate");
  EXPECT_EQ(d.last_plate.width, 128);
  EXPECT_EQ(d.last_plate.height, 128);
  EXPECT_TRUE(d.posted.empty());
  // Without fonts the plate is blank: every texel the clear background.
  for (size_t i = 0; i < size_t(128 * 128); ++i) ASSERT_EQ(d.last_plate.data[4 * i + 3], 0);
}

TEST(BikeGraphicsSetup, TaggedLiveriesWearTheirVariantsFromTheDataOrTheirFolder) {
  FakeData d;
  d.textures["@cr125-alt1-red.png"] = "[numberbackground:0,0,1]";
  d.textures["@liveries/cr125-alt2-blue.png"] = "";
  for (const char* m : livery_models) {
    d.models.insert(std::string("@cr125") + m + "-alt1.jm");
    d.models.insert(std::string("@liveries/cr125") + m + "-alt2.jm");
  }
  d.textures["@cr125-alt2_norm.png"] = "";  // the maps of the variant, by the catalogue's base and the tag
  BikeGraphics g;
  bike_graphics_setup(g, d.loader(), 0, "7", nullptr, nullptr, "@cr125-alt1-red.png", nullptr);
  EXPECT_EQ(g.skins[BIKE_SKIN_LIVERY].name, "@cr125-alt1-red.png");
  EXPECT_EQ(d.name(g.models[BIKE_MODEL_SWINGARM]), "@cr125_swingarm-alt1.jm");
  EXPECT_EQ(d.name(g.models[BIKE_MODEL_SIDE_PLATES]), "@cr125_side_plates.jm");  // the plates have no variants
  EXPECT_EQ(g.number_background[2], 255);
  EXPECT_TRUE(d.posted.empty());

  d.asked.clear();
  bike_graphics_setup(g, d.loader(), 0, "7", nullptr, nullptr, "@liveries/cr125-alt2-blue.png", nullptr);
  EXPECT_EQ(d.name(g.models[BIKE_MODEL_FRAME]), "@liveries/cr125_frame-alt2.jm");
  EXPECT_TRUE(d.was_asked("@cr125_frame-alt2.jm"));  // the data first
  EXPECT_EQ(d.name(g.skins[BIKE_SKIN_LIVERY].normal_map), "@cr125-alt2_norm.png");
  // The order the maps were looked for in: own name, base and tag, then the catalogue's base and tag.
  auto at = [&](const char* n) { return std::find(d.asked.begin(), d.asked.end(), n) - d.asked.begin(); };
  EXPECT_LT(at("@liveries/cr125-alt2-blue_norm.png"), at("@liveries/cr125-alt2_norm.png"));
  EXPECT_LT(at("@liveries/cr125-alt2_norm.png"), at("@cr125-alt2_norm.png"));
  EXPECT_TRUE(d.posted.empty());
}

TEST(BikeGraphicsSetup, EachGroupFallsBackToTheCataloguesTextureAndModels) {
  FakeData d;
  // A tag whose variants do not exist: the whole bike reverts to the default livery.
  d.textures["@cr125-alt9-red.png"] = "[numberbackground:0,1,0]";
  d.models.insert("@cr125_fork_upper-alt9.jm");  // one variant is not enough without the frame
  // Wheels whose rear variant is missing; gear that does not exist; a helmet whose model does.
  d.textures["@wheels-spoked-gold.png"] = "";
  d.models.insert("@front_wheel-spoked.jm");
  d.textures["@rider_head-blue.png"] = "";
  BikeGraphics g;
  bike_graphics_setup(g, d.loader(true), 0, "1234", "@rider_body-none.png", "@rider_head-blue.png",
                      "@cr125-alt9-red.png", "@wheels-spoked-gold.png");
  EXPECT_EQ(g.skins[BIKE_SKIN_LIVERY].name, "@cr125.png");
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(d.name(g.models[BIKE_MODEL_FRAME + k]), std::string("@cr125") + livery_models[k] + ".jm");
  EXPECT_EQ(g.number_background[0], 214);  // the colours of the livery in use
  EXPECT_EQ(g.skins[BIKE_SKIN_WHEELS].name, "@wheels.png");
  EXPECT_EQ(d.name(g.models[BIKE_MODEL_FRONT_WHEEL]), "@front_wheel.jm");
  EXPECT_EQ(g.skins[BIKE_SKIN_GEAR].name, "@rider_body.png");
  EXPECT_EQ(g.skins[BIKE_SKIN_HELMET].name, "@rider_head-blue.png");  // one "-": the plain head model
  EXPECT_EQ(d.name(g.models[BIKE_MODEL_HEAD]), "@rider_head.jm");
  EXPECT_TRUE(d.was_asked("@cr125_spec.png"));
  auto posted = [&](const std::string& t) { return std::find(d.posted.begin(), d.posted.end(), t) != d.posted.end(); };
  EXPECT_TRUE(posted("Warning: Can't load @cr125_frame-alt9.jm or @cr125_frame-alt9.jm"));
  EXPECT_TRUE(posted("Warning: Can't load @rear_wheel-spoked.jm or @rear_wheel-spoked.jm"));

  // A bike that is not in the catalogue is not set up; a missing catalogue
  // model is skipped with its warning.
  bike_graphics_setup(g, d.loader(), 80, "1", nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(g.ready);
  d.models.erase("@cr125_swingarm.jm");
  d.posted.clear();
  bike_graphics_setup(g, d.loader(), 0, "1", nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(g.ready);
  EXPECT_EQ(g.models[BIKE_MODEL_SWINGARM], 0u);
  EXPECT_TRUE(posted("Warning: Can't load @cr125_swingarm.jm"));
}

TEST(BikeGraphicsSetup, ALongNumberIsPrintedInTheCondensedFont) {
  // Fonts of one digit: '1' a full cell, 40 wide in the numbers font and 16 in the condensed.
  auto font = [](int w) {
    ImageFile im;
    im.width = w + 2, im.height = 10, im.channels = 4;
    im.pixels.assign(size_t(im.width * im.height * 4), 255);  // opaque white cell
    for (int x = 0; x < im.width; ++x)
      for (int y = 0; y < im.height; ++y)
        if ((y == 0 && (x == 0 || x == w + 1)) || (x == 0 && y == 9) || x == w + 1) {
          uint8_t* p = &im.pixels[size_t((y * im.width + x) * 4)];
          p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
        }
    for (int y = 1; y < 9; ++y)
      for (int x = 1; x <= w; ++x) {
        uint8_t* p = &im.pixels[size_t((y * im.width + x) * 4)];
        p[0] = p[1] = p[2] = 0;
      }
    return im;
  };
  ImageFile plain_image = font(40), condensed_image = font(16);
  GlyphGrid plain, condensed;
  ASSERT_TRUE(glyph_grid_cut(plain, plain_image, "1"));
  ASSERT_TRUE(glyph_grid_cut(condensed, condensed_image, "1"));
  FakeData d;
  BikeAssetLoader L = d.loader();
  L.numbers = &plain;
  L.condensed = &condensed;
  BikeGraphics g;
  bike_graphics_setup(g, L, 0, "111", nullptr, nullptr, nullptr, nullptr);  // 120 texels: within 144
  EXPECT_FALSE(g.number_condensed);
  bike_graphics_setup(g, L, 0, "1111", nullptr, nullptr, nullptr, nullptr);  // 160 would pass 144
  EXPECT_TRUE(g.number_condensed);
  // 64 condensed texels centred: columns 32..95 hold the foreground (white on the default red).
  const uint8_t* row = d.last_plate.data.data() + size_t(64 * 128 * 4);
  EXPECT_EQ(row[4 * 31 + 3], 0);
  EXPECT_EQ(row[4 * 32 + 3], 255);
  EXPECT_EQ(row[4 * 32], 255);
  EXPECT_EQ(row[4 * 95 + 3], 255);
  EXPECT_EQ(row[4 * 96 + 3], 0);
}
