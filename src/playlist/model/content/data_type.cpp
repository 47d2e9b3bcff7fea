/*
 * Translates component settings between a keyed record and DataType. Decoding runs in two passes:
 * a walk over the record converts the simple values, then the nested records, the lists and the
 * keys with two readings are fetched in a fixed order. Defaults that depend on other settings are
 * worked out in the second pass, once the walk has delivered everything they need. Encoding writes
 * the resulting state rather than the original record, so defaults filled in while decoding are
 * written out like given values.
 */
#include "playlist/model/content/data_type.h"

#include "base/logging/log.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"

namespace oblanto {
namespace {

// In reading order: of several failures, the first in this order is reported.
constexpr auto kDataKeys = recordKeys(
    "type", "url", "volume", "media_file", "media_width", "media_height", "performance", "flash", "dragdrop",
    "touchscroll", "keyboardActive", "mobileagent", "username", "password", "text", "valign", "textHeightFactor",
    "splitter", "separator", "feedimagesvisible", "animation", "font", "align", "speed", "subtitle", "startpaused",
    "cutending", "cutbeginning", "audiochannel", "controls", "audiosource", "media_pages", "pages", "media_folder",
    "media_feed", "media_app", "dynamicmediasource", "contentfit", "itemduration", "playorder", "transition",
    "pagecontroller", "pagecontrollermode", "continuous", "scrolling", "displaytype", "rowheight", "datasource", "icon",
    "iconlabel", "headline", "columns", "padding", "language", "color", "correctLevel", "contentfillmode", "action",
    "device", "menubar", "cacheActive", "scaninterval", "launch_path", "launch_args", "hide_mediabrowser", "direction",
    "inputMin", "inputMax", "displayType", "displayMin", "displayMax", "valueGetter", "valueSetter");
// Records, lists and the keys read in two ways, read after the walk in this order.
constexpr auto kDataIndexed = kDataKeys.set("animation", "font", "align", "audiochannel", "transition", "datasource",
                                            "icon", "iconlabel", "headline", "columns");
// The empty set: no key is mandatory. Even a record without "type" decodes, as a shape.
constexpr auto kDataRequired = kDataKeys.set();
using DataFields = RecordWalk<kDataKeys, kDataIndexed, kDataRequired>;

// Sparse tests true for a text that is present but empty, so both checks are needed to treat ""
// like a missing key.
bool given(const Sparse<std::string>& field) { return field && !field->empty(); }

// Picks the source from which of the two texts is filled. With media_folder "a" and media_feed "b"
// the result is multi; with media_folder "a" and media_feed "" it is folder; with only the feed it
// is url; with neither it is noSource. Both texts must already be stored in d, so this can run
// only after the walk.
DynamicMediaSource derivedSource(const DataType& d) {
  if (given(d.mediaFolder())) return given(d.mediaFeed()) ? DynamicMediaSource::multi : DynamicMediaSource::folder;
  return given(d.mediaFeed()) ? DynamicMediaSource::url : DynamicMediaSource::noSource;
}

// Rule 3: a mapping record, else a single channel number; neither fails the record.
std::optional<AudioChannelsType> readAudioChannel(const DataFields& node) {
  // attempt gives nothing instead of failing, which lets the same key be tried first as a record
  // and then as a number.
  auto mapping = node.attempt<AudioChannelsType>("audiochannel");
  if (!mapping || mapping->channel.empty()) {
    // Reached also when a mapping was read but lists no channel. If the number cannot be read or
    // firstOutput gives nothing, mapping stays as it was: absent, or the record with its empty
    // channel list. A plain 2 fails as a mapping, is read as the number 2 and becomes whatever
    // firstOutput(2) builds.
    if (auto first = node.attempt<std::int64_t>("audiochannel"))
      if (auto built = AudioChannelsType::firstOutput(*first)) mapping = std::move(built);
  }
  // Whichever form the record used, callers receive an AudioChannelsType and need not know about
  // the number form.
  return mapping;
}

// Rule 7: the first "columns" node holds the columns; an unreadable list is the empty list.
std::optional<std::vector<Column>> readColumns(const DataFields& node) {
  const auto wrapper = node.findElement("columns");
  if (!wrapper) {
    // The key exists but not as an element, for instance as a plain value. This failure is raised
    // outside the try block below, so it reaches the caller, unlike an error inside a single
    // column.
    if (node.find("columns")) fail(DecodingError::Kind::typeMismatch, node.path() + "@columns", "expected a list of columns");
    // Absent means that the key is missing altogether; the empty list returned further down means
    // that it was there but could not be read.
    return std::nullopt;
  }
  // All or nothing: if the third of four columns fails, the two already read are discarded with
  // the local vector and the result is the empty list. Only PlaylistException is absorbed; any
  // other exception passes through.
  try {
    std::vector<Column> columns;
    for (const auto& entry : wrapper->children()) columns.push_back(Column::decode(entry));
    return columns;
  } catch (const PlaylistException&) {
    LOG_DEBUG("error parsing columns...");
    return std::vector<Column>{};
  }
}

}  // namespace

DataType::DataType(ComponentType type_, std::optional<bool> startpaused_, std::optional<float> volume_)
    : startpaused(startpaused_), type(type_) {
  // Volume lives in the packed store, not in a member of its own, so it cannot go into the
  // initialiser list and has to pass through the setter.
  setVolume(volume_);
}

// Builds the object step by step; a failure leaves by exception, so a caller never sees a
// half-filled result.
DataType DataType::decode(const XmlValue& value) {
  DataType d;
  // These locals stay optional because the members they end up in are plain values that cannot
  // tell "missing" from "false" or "none". The difference decides below whether a default applies.
  std::optional<ComponentType> kind;
  std::optional<std::string> kindText;
  std::optional<bool> controls, pagecontroller;
  std::optional<PageControllerMode> pagecontrollermode;
  // The callback receives the position of a key in kDataKeys and the raw value. Every key in that
  // list needs either a case here or an entry in kDataIndexed with a read after the walk; one that
  // has neither lands in default and is dropped without a message.
  const DataFields node(value, [&](std::size_t key, const XmlValue& v) {
    switch (key) {
      case kDataKeys.at("type"):
        // tolerantRead leaves kind empty for a keyword it does not know, so a new component kind
        // in a playlist does not fail the record. The text is then read a second time only to name
        // it in the warning.
        kind = tolerantRead<ComponentType>(v);
        if (!kind) kindText = tolerantRead<std::string>(v);
        break;
      case kDataKeys.at("controls"): controls = readAs<bool>(v); break;
      case kDataKeys.at("pagecontroller"): pagecontroller = readAs<bool>(v); break;
      case kDataKeys.at("pagecontrollermode"): pagecontrollermode = readAs<PageControllerMode>(v); break;
      case kDataKeys.at("dynamicmediasource"): d.dynamicmediasource = readAs<DynamicMediaSource>(v); break;
      // Not the same key as "displaytype" further down: the two differ only in the capital T. This
      // one is a slider keyword and is dropped when malformed, the other is a free text whose read
      // can fail the record.
      case kDataKeys.at("displayType"): d.displayType = tolerantRead<SliderDisplayType>(v); break;
      case kDataKeys.at("url"): d.setUrl(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("volume"): d.setVolume(readAs<float>(v)); break;
      case kDataKeys.at("media_file"): d.setMediaFile(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("media_width"): d.setMediaWidth(readAs<float>(v)); break;
      case kDataKeys.at("media_height"): d.setMediaHeight(readAs<float>(v)); break;
      case kDataKeys.at("performance"): d.performance = readAs<bool>(v); break;
      case kDataKeys.at("flash"): d.flash = readAs<bool>(v); break;
      case kDataKeys.at("dragdrop"): d.dragdrop = readAs<bool>(v); break;
      case kDataKeys.at("touchscroll"): d.touchscroll = readAs<bool>(v); break;
      case kDataKeys.at("keyboardActive"): d.keyboardActive = readAs<bool>(v); break;
      case kDataKeys.at("mobileagent"): d.setMobileagent(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("username"): d.setUsername(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("password"): d.setPassword(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("text"): d.setText(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("valign"): d.setValign(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("textHeightFactor"): d.setTextHeightFactor(readAs<float>(v)); break;
      case kDataKeys.at("splitter"): d.setSplitter(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("separator"): d.setSeparator(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("feedimagesvisible"): d.feedimagesvisible = readAs<bool>(v); break;
      case kDataKeys.at("speed"): d.setSpeed(readAs<float>(v)); break;
      case kDataKeys.at("subtitle"): d.subtitle = readAs<bool>(v); break;
      case kDataKeys.at("startpaused"): d.startpaused = readAs<bool>(v); break;
      case kDataKeys.at("cutending"): d.setCutending(readAs<float>(v)); break;
      case kDataKeys.at("cutbeginning"): d.setCutbeginning(readAs<float>(v)); break;
      case kDataKeys.at("audiosource"): d.setAudiosource(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("media_pages"): d.setMediaPages(readAs<std::int64_t>(v)); break;
      case kDataKeys.at("pages"): d.setPages(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("media_folder"): d.setMediaFolder(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("media_feed"): d.setMediaFeed(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("media_app"): d.setMediaApp(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("contentfit"): d.setContentfit(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("itemduration"): d.setItemduration(readAs<float>(v)); break;
      case kDataKeys.at("playorder"): d.setPlayorder(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("continuous"): d.continuous = readAs<bool>(v); break;
      case kDataKeys.at("scrolling"): d.setScrolling(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("displaytype"): d.setDisplaytype(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("rowheight"): d.setRowheight(readAs<double>(v)); break;
      case kDataKeys.at("padding"): d.setPadding(readAs<double>(v)); break;
      case kDataKeys.at("language"): d.setLanguage(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("color"): d.setColor(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("correctLevel"): d.setCorrectLevel(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("contentfillmode"): d.setContentfillmode(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("action"): d.action = readAs<CameraAction>(v); break;
      case kDataKeys.at("device"): d.setDevice(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("menubar"): d.menubar = readAs<bool>(v); break;
      case kDataKeys.at("cacheActive"): d.cacheActive = readAs<bool>(v); break;
      case kDataKeys.at("scaninterval"): d.setScaninterval(readAs<float>(v)); break;
      case kDataKeys.at("launch_path"): d.setLaunchPath(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("launch_args"): d.setLaunchArgs(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("hide_mediabrowser"): d.hide_mediabrowser = readAs<bool>(v); break;
      case kDataKeys.at("direction"): d.direction = readAs<SliderDirection>(v); break;
      case kDataKeys.at("inputMin"): d.setInputMin(readAs<double>(v)); break;
      case kDataKeys.at("inputMax"): d.setInputMax(readAs<double>(v)); break;
      case kDataKeys.at("displayMin"): d.setDisplayMin(readAs<double>(v)); break;
      case kDataKeys.at("displayMax"): d.setDisplayMax(readAs<double>(v)); break;
      case kDataKeys.at("valueGetter"): d.setValueGetter(readAs<Sparse<std::string>>(v)); break;
      case kDataKeys.at("valueSetter"): d.setValueSetter(readAs<Sparse<std::string>>(v)); break;
      default: break;
    }
  });
  if (kind) {
    d.type = *kind;
  } else {
    // Must be settled before the default for controls, which looks at d.type. The record's own
    // word is not kept, so encode later writes the type as shape.
    d.type = ComponentType::shape;
    LOG_WARNING("component of type {} is not implemented", kindText.value_or("unknown"));
  }
  // The records and lists in their order; each first reports a failure of a key before it.
  d.setAnimation(node.optional<TransitionType>("animation"));
  // Unlike attempt, optional excuses only a missing key: a malformed font or alignment fails the
  // record.
  d.setFont(node.optional<FontType>("font"));
  d.setAlign(node.optional<AlignType>("align"));
  d.setAudiochannel(readAudioChannel(node));
  // An explicit value wins, so a dynamic component with controls false keeps them off; only a
  // missing key falls back to the kind.
  d.controls = controls.value_or(d.type == ComponentType::dynamic);
  // Runs after the walk because "media_folder" and "media_feed" must be known. A value given in
  // the record is kept even if it does not match those two texts.
  if (!d.dynamicmediasource) d.dynamicmediasource = derivedSource(d);
  d.setTransition(node.optional<TransitionType>("transition"));
  d.pagecontroller = pagecontroller.value_or(false);
  // Needs the pagecontroller value from the line before. With pagecontroller true and no mode the
  // result is dots; with both missing it is none. A given mode is kept even when pagecontroller is
  // false.
  d.pagecontrollermode =
      pagecontrollermode.value_or(d.pagecontroller ? PageControllerMode::dots : PageControllerMode::none);
  d.setDatasource(node.optional<DataSourceType>("datasource"));
  // attempt, because the same key may hold a slider keyword instead of a record; a strict read
  // would reject every such slider.
  d.setIcon(node.attempt<IconType>("icon"));
  d.iconlabel = node.optional<IconlabelType>("iconlabel");
  d.headline = node.optional<HeadlineType>("headline");
  d.setColumns(readColumns(node));
  // Each read above reports failures only of keys listed before its own, so this call is what
  // brings up those of keys after "columns", such as "padding" or "valueSetter".
  node.settle();
  // Rule 9: the slider's icon keyword shares the key of the menu icon record.
  d.sliderIcon = node.attempt<SliderIcon>("icon");
  return d;
}

// Writes in an order of its own, which differs from kDataKeys: "controls", for example, comes
// right after "username". Packed settings go through their accessors, the others straight from the
// members.
void DataType::encode(KeyedWriter& writer) const {
  writer.write("type", type);
  writer.write("url", url());
  writer.write("volume", volume());
  writer.write("media_file", mediaFile());
  writer.write("media_width", mediaWidth());
  writer.write("media_height", mediaHeight());
  writer.write("performance", performance);
  writer.write("flash", flash);
  writer.write("dragdrop", dragdrop);
  writer.write("touchscroll", touchscroll);
  writer.write("keyboardActive", keyboardActive);
  writer.write("mobileagent", mobileagent());
  writer.write("username", username());
  // "password" is left out on purpose: a credential never travels back out of the player.
  writer.write("controls", controls);
  writer.write("text", text());
  writer.write("valign", valign());
  writer.write("textHeightFactor", textHeightFactor());
  writer.write("splitter", splitter());
  writer.write("separator", separator());
  writer.write("feedimagesvisible", feedimagesvisible);
  writer.write("animation", animation());
  writer.write("font", font());
  writer.write("align", align());
  writer.write("speed", speed());
  writer.write("subtitle", subtitle);
  writer.write("startpaused", startpaused);
  writer.write("cutending", cutending());
  writer.write("cutbeginning", cutbeginning());
  writer.write("audiochannel", audiochannel());
  writer.write("audiosource", audiosource());
  writer.write("media_pages", mediaPages());
  writer.write("pages", pages());
  writer.write("media_folder", mediaFolder());
  writer.write("media_feed", mediaFeed());
  writer.write("media_app", mediaApp());
  // After decode this is always set, so a source derived from folder and feed is written as if the
  // record had named it.
  writer.write("dynamicmediasource", dynamicmediasource);
  writer.write("contentfit", contentfit());
  writer.write("itemduration", itemduration());
  writer.write("playorder", playorder());
  writer.write("transition", transition());
  writer.write("pagecontroller", pagecontroller);
  writer.write("pagecontrollermode", pagecontrollermode);
  writer.write("continuous", continuous);
  writer.write("scrolling", scrolling());
  writer.write("displaytype", displaytype());
  writer.write("rowheight", rowheight());
  writer.write("datasource", datasource());
  writer.write("icon", icon());
  writer.write("iconlabel", iconlabel);
  writer.write("headline", headline);
  // The check is needed because the list is dereferenced. An empty list passes it, since only
  // absence counts.
  if (columns()) writer.writeList("columns", *columns(), "column");
  writer.write("padding", padding());
  writer.write("language", language());
  writer.write("color", color());
  writer.write("correctLevel", correctLevel());
  writer.write("contentfillmode", contentfillmode());
  writer.write("action", action);
  writer.write("device", device());
  writer.write("menubar", menubar);
  writer.write("cacheActive", cacheActive);
  writer.write("scaninterval", scaninterval());
  writer.write("launch_path", launchPath());
  writer.write("launch_args", launchArgs());
  writer.write("hide_mediabrowser", hide_mediabrowser);
  // Has a key of its own here because "icon" is already used above for the menu icon record.
  writer.write("sliderIcon", sliderIcon);
  writer.write("direction", direction);
  writer.write("inputMin", inputMin());
  writer.write("inputMax", inputMax());
  writer.write("displayType", displayType);
  writer.write("displayMin", displayMin());
  writer.write("displayMax", displayMax());
  writer.write("valueGetter", valueGetter());
  writer.write("valueSetter", valueSetter());
}

}  // namespace oblanto
