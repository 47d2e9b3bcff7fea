/*
 * Holds the settings in two ways: values that are usually missing sit in one packed store, while
 * flags, keywords and a few small records are ordinary members. Public accessors name a slot by
 * its Field and pass through three private templates: sparse() and number() read, store() writes
 * or erases. The order of Field and the order of types in Fields therefore have to agree. Decoding
 * fills both kinds of storage and works out some defaults; later changes through setters or
 * members do not work them out again.
 */
#pragma once

// The configuration record of the component that shows a content element ("data"). `type`
// selects the component; the other fields are settings that only some kinds read. Shared by
// reference between the content element and the view models that read it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "playlist/model/column.h"
#include "playlist/model/content/align_type.h"
#include "playlist/model/content/audio_channels_type.h"
#include "playlist/model/content/component_enumerations.h"
#include "playlist/model/content/component_type.h"
#include "playlist/model/content/data_source_type.h"
#include "playlist/model/content/font_type.h"
#include "playlist/model/content/icon_type.h"
#include "playlist/model/content/transition_type.h"
#include "playlist/model/menu_type.h"
#include "playlist/model/reading/packed_fields.h"
#include "playlist/model/reading/sparse.h"

namespace oblanto {

// A declaration is enough, since both classes appear below only as reference parameters.
class KeyedWriter;
class XmlValue;

// A new packed setting needs an enumerator in Field, a type at the same position in Fields, an
// accessor pair, a key in kDataKeys with its read in decode, and a line in encode. The class does
// no locking, and because holders share one object, a change made through one of them is seen by
// the others.
class DataType {
 public:
  // The texts, records and numbers that most elements leave absent are held packed (see
  // PackedFields): a group holds one of these for each of up to a million content elements, and a
  // field each whether set or not took 456 bytes of an element that sets two. They are read and
  // set through the accessors below; an absent one reads as std::nullopt.
  const Sparse<std::string>& url() const { return sparse<Field::url>(); }
  // As with every setter here, passing an absent value removes the setting. An empty text is
  // something else: it is stored and reads back as present.
  void setUrl(Sparse<std::string> value) { store<Field::url>(std::move(value)); }
  const Sparse<std::string>& mediaFile() const { return sparse<Field::mediaFile>(); }
  void setMediaFile(Sparse<std::string> value) { store<Field::mediaFile>(std::move(value)); }
  const Sparse<std::string>& mobileagent() const { return sparse<Field::mobileagent>(); }
  void setMobileagent(Sparse<std::string> value) { store<Field::mobileagent>(std::move(value)); }
  const Sparse<std::string>& username() const { return sparse<Field::username>(); }
  void setUsername(Sparse<std::string> value) { store<Field::username>(std::move(value)); }
  const Sparse<std::string>& password() const {
    return sparse<Field::password>();
  }  // kept in memory only: never written back or logged
  void setPassword(Sparse<std::string> value) { store<Field::password>(std::move(value)); }
  const Sparse<std::string>& text() const { return sparse<Field::text>(); }
  void setText(Sparse<std::string> value) { store<Field::text>(std::move(value)); }
  const Sparse<std::string>& valign() const { return sparse<Field::valign>(); }
  void setValign(Sparse<std::string> value) { store<Field::valign>(std::move(value)); }
  const Sparse<std::string>& splitter() const { return sparse<Field::splitter>(); }
  void setSplitter(Sparse<std::string> value) { store<Field::splitter>(std::move(value)); }
  const Sparse<std::string>& separator() const { return sparse<Field::separator>(); }
  void setSeparator(Sparse<std::string> value) { store<Field::separator>(std::move(value)); }
  const Sparse<TransitionType>& animation() const { return sparse<Field::animation>(); }
  // Separate from the setting called transition further down, although both have the same type;
  // each has its own key and slot.
  void setAnimation(Sparse<TransitionType> value) { store<Field::animation>(std::move(value)); }
  const Sparse<FontType>& font() const { return sparse<Field::font>(); }
  void setFont(Sparse<FontType> value) { store<Field::font>(std::move(value)); }
  const Sparse<AlignType>& align() const { return sparse<Field::align>(); }
  void setAlign(Sparse<AlignType> value) { store<Field::align>(std::move(value)); }
  const Sparse<AudioChannelsType>& audiochannel() const {
    return sparse<Field::audiochannel>();
  }  // a mapping record, or one channel number
  // Takes the mapping form only. A single channel number has to be turned into one first, as
  // decode does with AudioChannelsType::firstOutput.
  void setAudiochannel(Sparse<AudioChannelsType> value) { store<Field::audiochannel>(std::move(value)); }
  const Sparse<std::string>& audiosource() const { return sparse<Field::audiosource>(); }
  void setAudiosource(Sparse<std::string> value) { store<Field::audiosource>(std::move(value)); }
  const Sparse<std::int64_t>& mediaPages() const { return sparse<Field::mediaPages>(); }
  void setMediaPages(Sparse<std::int64_t> value) { store<Field::mediaPages>(std::move(value)); }
  const Sparse<std::string>& pages() const { return sparse<Field::pages>(); }
  void setPages(Sparse<std::string> value) { store<Field::pages>(std::move(value)); }
  const Sparse<std::string>& mediaFolder() const { return sparse<Field::mediaFolder>(); }
  // Does not touch dynamicmediasource, which decode derives once from folder and feed. Code that
  // changes either text afterwards has to set that member itself if the two are to agree.
  void setMediaFolder(Sparse<std::string> value) { store<Field::mediaFolder>(std::move(value)); }
  const Sparse<std::string>& mediaFeed() const { return sparse<Field::mediaFeed>(); }
  void setMediaFeed(Sparse<std::string> value) { store<Field::mediaFeed>(std::move(value)); }
  const Sparse<std::string>& mediaApp() const { return sparse<Field::mediaApp>(); }
  void setMediaApp(Sparse<std::string> value) { store<Field::mediaApp>(std::move(value)); }
  const Sparse<std::string>& contentfit() const { return sparse<Field::contentfit>(); }
  void setContentfit(Sparse<std::string> value) { store<Field::contentfit>(std::move(value)); }
  const Sparse<std::string>& playorder() const { return sparse<Field::playorder>(); }
  void setPlayorder(Sparse<std::string> value) { store<Field::playorder>(std::move(value)); }
  const Sparse<TransitionType>& transition() const { return sparse<Field::transition>(); }
  void setTransition(Sparse<TransitionType> value) { store<Field::transition>(std::move(value)); }
  const Sparse<std::string>& scrolling() const { return sparse<Field::scrolling>(); }
  void setScrolling(Sparse<std::string> value) { store<Field::scrolling>(std::move(value)); }
  // A free text, easily confused with the member displayType, which is a slider keyword; only the
  // capital T tells them apart.
  const Sparse<std::string>& displaytype() const { return sparse<Field::displaytype>(); }
  void setDisplaytype(Sparse<std::string> value) { store<Field::displaytype>(std::move(value)); }
  const Sparse<double>& rowheight() const { return sparse<Field::rowheight>(); }
  void setRowheight(Sparse<double> value) { store<Field::rowheight>(std::move(value)); }
  const Sparse<DataSourceType>& datasource() const { return sparse<Field::datasource>(); }
  void setDatasource(Sparse<DataSourceType> value) { store<Field::datasource>(std::move(value)); }
  const Sparse<IconType>& icon() const { return sparse<Field::icon>(); }
  // Holds only the record form of the key "icon"; the keyword form goes to sliderIcon.
  void setIcon(Sparse<IconType> value) { store<Field::icon>(std::move(value)); }
  const Sparse<std::vector<Column>>& columns() const { return sparse<Field::columns>(); }
  // An absent value and an empty list are kept apart: after decode the first means no "columns"
  // key, while the second can mean a list that could not be read.
  void setColumns(Sparse<std::vector<Column>> value) { store<Field::columns>(std::move(value)); }
  const Sparse<double>& padding() const { return sparse<Field::padding>(); }
  void setPadding(Sparse<double> value) { store<Field::padding>(std::move(value)); }
  const Sparse<std::string>& language() const { return sparse<Field::language>(); }
  void setLanguage(Sparse<std::string> value) { store<Field::language>(std::move(value)); }
  const Sparse<std::string>& color() const { return sparse<Field::color>(); }
  void setColor(Sparse<std::string> value) { store<Field::color>(std::move(value)); }
  const Sparse<std::string>& correctLevel() const { return sparse<Field::correctLevel>(); }
  void setCorrectLevel(Sparse<std::string> value) { store<Field::correctLevel>(std::move(value)); }
  const Sparse<std::string>& contentfillmode() const { return sparse<Field::contentfillmode>(); }
  void setContentfillmode(Sparse<std::string> value) { store<Field::contentfillmode>(std::move(value)); }
  const Sparse<std::string>& device() const { return sparse<Field::device>(); }
  void setDevice(Sparse<std::string> value) { store<Field::device>(std::move(value)); }
  const Sparse<std::string>& launchPath() const { return sparse<Field::launchPath>(); }
  void setLaunchPath(Sparse<std::string> value) { store<Field::launchPath>(std::move(value)); }
  const Sparse<std::string>& launchArgs() const { return sparse<Field::launchArgs>(); }
  void setLaunchArgs(Sparse<std::string> value) { store<Field::launchArgs>(std::move(value)); }
  // The slider limits are independent of each other: neither the setters nor decode check that a
  // minimum lies below its maximum, or that both ends are present.
  const Sparse<double>& inputMin() const { return sparse<Field::inputMin>(); }
  void setInputMin(Sparse<double> value) { store<Field::inputMin>(std::move(value)); }
  const Sparse<double>& inputMax() const { return sparse<Field::inputMax>(); }
  void setInputMax(Sparse<double> value) { store<Field::inputMax>(std::move(value)); }
  const Sparse<double>& displayMin() const { return sparse<Field::displayMin>(); }
  void setDisplayMin(Sparse<double> value) { store<Field::displayMin>(std::move(value)); }
  const Sparse<double>& displayMax() const { return sparse<Field::displayMax>(); }
  void setDisplayMax(Sparse<double> value) { store<Field::displayMax>(std::move(value)); }
  const Sparse<std::string>& valueGetter() const { return sparse<Field::valueGetter>(); }
  void setValueGetter(Sparse<std::string> value) { store<Field::valueGetter>(std::move(value)); }
  const Sparse<std::string>& valueSetter() const { return sparse<Field::valueSetter>(); }
  void setValueSetter(Sparse<std::string> value) { store<Field::valueSetter>(std::move(value)); }
  // The number settings return a fresh optional instead of a reference, because the store holds a
  // bare float with no optional around it to refer to.
  std::optional<float> volume() const { return number<Field::volume>(); }
  // Zero is a real value: setVolume(0) is kept and reads back as 0, since only an empty optional
  // erases the setting.
  void setVolume(std::optional<float> value) { store<Field::volume>(value); }
  std::optional<float> mediaWidth() const { return number<Field::mediaWidth>(); }
  void setMediaWidth(std::optional<float> value) { store<Field::mediaWidth>(value); }
  std::optional<float> mediaHeight() const { return number<Field::mediaHeight>(); }
  void setMediaHeight(std::optional<float> value) { store<Field::mediaHeight>(value); }
  std::optional<float> textHeightFactor() const { return number<Field::textHeightFactor>(); }
  void setTextHeightFactor(std::optional<float> value) { store<Field::textHeightFactor>(value); }
  std::optional<float> speed() const { return number<Field::speed>(); }
  void setSpeed(std::optional<float> value) { store<Field::speed>(value); }
  std::optional<float> cutending() const { return number<Field::cutending>(); }
  void setCutending(std::optional<float> value) { store<Field::cutending>(value); }
  std::optional<float> cutbeginning() const { return number<Field::cutbeginning>(); }
  void setCutbeginning(std::optional<float> value) { store<Field::cutbeginning>(value); }
  std::optional<float> itemduration() const { return number<Field::itemduration>(); }
  void setItemduration(std::optional<float> value) { store<Field::itemduration>(value); }
  std::optional<float> scaninterval() const { return number<Field::scaninterval>(); }
  void setScaninterval(std::optional<float> value) { store<Field::scaninterval>(value); }

  // These flags have three states: missing, false and true. Testing the optional itself asks only
  // whether the flag was given, so a given false also tests true; read the value with * or
  // value_or.
  std::optional<bool> performance;
  std::optional<bool> flash;
  std::optional<bool> dragdrop;
  std::optional<bool> touchscroll;
  std::optional<bool> keyboardActive;
  std::optional<bool> feedimagesvisible;
  std::optional<bool> subtitle;
  std::optional<bool> startpaused;
  // Stays absent in an object made by a constructor, because only decode derives it.
  std::optional<DynamicMediaSource> dynamicmediasource;  // derived when decoding if missing
  std::optional<bool> continuous;
  std::optional<IconlabelType> iconlabel;
  std::optional<HeadlineType> headline;
  std::optional<CameraAction> action;
  std::optional<bool> menubar;
  std::optional<bool> cacheActive;
  std::optional<bool> hide_mediabrowser;
  std::optional<SliderIcon> sliderIcon;  // read from the key "icon"
  std::optional<SliderDirection> direction;
  std::optional<SliderDisplayType> displayType;
  // Also the fallback for a missing or unknown kind, so a shape is not proof that the record asked
  // for one.
  ComponentType type = ComponentType::shape;
  // The initialiser applies to objects built in code. The true default for dynamic comes from
  // decode, so constructing a dynamic component directly leaves controls off.
  bool controls = false;  // default: true for dynamic only
  bool pagecontroller = false;
  // Not tied to pagecontroller outside decode: switching that flag on in code leaves the mode at
  // none until it is set as well.
  PageControllerMode pagecontrollermode = PageControllerMode::none;

  DataType() = default;
  // For synthetic content: every other field absent, controls and pagecontroller false, mode none.
  DataType(ComponentType type, std::optional<bool> startpaused, std::optional<float> volume);

  // Fails with the first value that cannot be read, except where the rules let a field fall back:
  // an unknown kind becomes shape (with a local warning), audiochannel/icon/displayType/sliderIcon
  // are dropped when malformed, unreadable columns are the empty list.
  static DataType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;

 private:
  // The value of each enumerator is its position in the type list Fields below: url is 0,
  // animation is 9 and names the first Sparse<TransitionType>, volume is 42 and names the first
  // float. Insert or remove an entry at the same place in both lists; otherwise every later field
  // refers to its neighbour's slot, which goes unnoticed by the compiler wherever the two types
  // are equal.
  enum class Field : std::size_t {
    url,
    mediaFile,
    mobileagent,
    username,
    password,
    text,
    valign,
    splitter,
    separator,
    animation,
    font,
    align,
    audiochannel,
    audiosource,
    // Position 14, a whole number in the middle of a run of texts, so a shift by one in either
    // list shows up here as a type error.
    mediaPages,
    pages,
    mediaFolder,
    mediaFeed,
    mediaApp,
    contentfit,
    playorder,
    transition,
    scrolling,
    displaytype,
    rowheight,
    datasource,
    icon,
    columns,
    padding,
    language,
    color,
    correctLevel,
    contentfillmode,
    device,
    launchPath,
    launchArgs,
    inputMin,
    inputMax,
    displayMin,
    displayMax,
    valueGetter,
    valueSetter,
    // From here to the end the slots are bare floats. They have to be read with number(), because
    // sparse() would return a reference to a float, which cannot say that the value is absent.
    volume,
    mediaWidth,
    mediaHeight,
    textHeightFactor,
    speed,
    cutending,
    cutbeginning,
    itemduration,
    scaninterval
  };
  using Fields = PackedFields<
      Sparse<std::string>, Sparse<std::string>, Sparse<std::string>, Sparse<std::string>, Sparse<std::string>,
      Sparse<std::string>, Sparse<std::string>, Sparse<std::string>, Sparse<std::string>, Sparse<TransitionType>,
      Sparse<FontType>, Sparse<AlignType>, Sparse<AudioChannelsType>, Sparse<std::string>, Sparse<std::int64_t>,
      Sparse<std::string>, Sparse<std::string>, Sparse<std::string>, Sparse<std::string>, Sparse<std::string>,
      Sparse<std::string>, Sparse<TransitionType>, Sparse<std::string>, Sparse<std::string>, Sparse<double>,
      Sparse<DataSourceType>, Sparse<IconType>, Sparse<std::vector<Column>>, Sparse<double>, Sparse<std::string>,
      Sparse<std::string>, Sparse<std::string>, Sparse<std::string>, Sparse<std::string>, Sparse<std::string>,
      Sparse<std::string>, Sparse<double>, Sparse<double>, Sparse<double>, Sparse<double>, Sparse<std::string>,
      Sparse<std::string>, float, float, float, float, float, float, float, float, float>;
  // Looks up the slot type for an enumerator, for example Sparse<FontType> for Field::font at
  // position 10. The cast is needed because a scoped enumeration does not convert to an index by
  // itself.
  template <Field F>
  using FieldType = Fields::Type<static_cast<std::size_t>(F)>;

  template <Field F>
  const FieldType<F>& sparse() const {
    // One shared empty value per field, so reading an absent setting costs the object no memory
    // and still yields a valid reference. constinit demands that it be initialised at compile
    // time, so the first read runs no initialisation. A reference obtained this way keeps reading
    // as absent even if the setting is stored later; call the accessor again after a change.
    static constinit const FieldType<F> absent{};
    const FieldType<F>* value = fields_.find<static_cast<std::size_t>(F)>();
    return value ? *value : absent;
  }
  // The counterpart of sparse() for the float slots: presence is known only from whether find
  // returns a pointer, and it is turned into an optional here.
  template <Field F>
  std::optional<float> number() const {
    const float* value = fields_.find<static_cast<std::size_t>(F)>();
    return value ? std::optional<float>(*value) : std::nullopt;
  }
  // The single way into the store for all setters. Value is deduced as the Sparse type of the slot
  // or as std::optional<float>, and both can be tested for absence with the same expression.
  template <Field F, typename Value>
  void store(Value value) {
    // constexpr because the position is used as a template argument.
    constexpr auto i = static_cast<std::size_t>(F);
    // Erasing instead of storing an empty value keeps the rule that a held slot always has a
    // value, on which number() depends. The choice between the other two branches is made at
    // compile time, as a float slot needs the number taken out of its optional. setVolume(0.5f)
    // thus writes 0.5 into slot 42, and setVolume(std::nullopt) removes that slot.
    if (!value) fields_.erase<i>();
    else if constexpr (std::is_same_v<Value, std::optional<float>>) fields_.edit<i>() = *value;
    else fields_.edit<i>() = std::move(value);  // the value's own node: a shared text stays shared
  }

  // Change it only through store(), so that no empty value is ever held.
  Fields fields_;
};

}  // namespace oblanto
