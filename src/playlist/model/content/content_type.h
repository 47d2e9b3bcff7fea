#pragma once

// One component placed on a slide ("content"): what it shows (data), where and when (params), how
// it enters and leaves, how it looks, what a touch does and which template data it feeds. Shared
// by reference between the slide, the tree and the component view model.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playlist/model/content/button_type.h"
#include "playlist/model/content/content_data_source_type.h"
#include "playlist/model/content/content_params_type.h"
#include "playlist/model/content/data_type.h"
#include "playlist/model/content/effect_type.h"
#include "playlist/model/content/event_listeners.h"
#include "playlist/model/content/flingo_data.h"
#include "playlist/model/content/rfid_list.h"
#include "playlist/model/content/transitions_type.h"
#include "playlist/model/meta_type.h"
#include "playlist/model/playlist_level.h"
#include "playlist/model/reading/packed_fields.h"
#include "playlist/model/reading/sparse.h"
#include "playlist/model/reading/sparse_list.h"

namespace oblanto {

class GroupType;
class KeyedWriter;
class XmlValue;

// The root node five levels above a content element whose slide is given (slide, timeline,
// program, channel, root), or none when a link is missing or the node reached is no root.
template <typename Group>
std::shared_ptr<Group> rootFiveLevelsAbove(std::shared_ptr<Group> slide) {
  std::shared_ptr<Group> node = std::move(slide);
  for (int step = 1; node && step < 5; ++step) node = node->parent.lock();
  if (!node || node->type != PlaylistLevel::root) return nullptr;
  return node;
}

class ContentType {
 public:
  std::string id;
  std::shared_ptr<ContentParamsType> params;
  std::shared_ptr<DataType> data;
  std::weak_ptr<GroupType> parent;  // the slide; set by the tree builder

  ContentType() = default;
  // The memberwise initialiser: no parent, no listeners, no data sources, an empty RFID list.
  ContentType(std::string id, std::shared_ptr<ContentParamsType> params, std::shared_ptr<DataType> data,
              std::vector<MetaType> metadata, std::vector<EffectType> effects, TransitionsType transition,
              ButtonType button);

  // Fails with emptyContentTag when the element is not a keyed record, and with the decoder's error
  // when "id", "params" or "data" is missing or does not decode. Applies the button rule and
  // registers the programme guide of a stream element.
  static ContentType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;

  // A derived element of another kind (members of a dynamic folder, ad items): the source's id,
  // params object (shared), effects and parent; the volume, else the source's.
  static std::shared_ptr<ContentType> derived(const ContentType& source, ComponentType kind,
                                              std::optional<float> volume);
  // The element that plays content handed over by another player.
  static std::shared_ptr<ContentType> makeFlingoPlayContent(const std::string& id, ComponentType kind,
                                                            std::optional<float> duration,
                                                            std::optional<std::string> url, float x, float y,
                                                            float width, float height);
  // A movable element for content made on this screen (the camera's photo).
  static std::shared_ptr<ContentType> makeFlingoContent(const std::string& name, ComponentType kind, bool draggable,
                                                        bool reappear, float x, float y, float width, float height);

  // Loads the rows of the data sources into its RFID list when the element hangs exactly five levels
  // below a root (element, slide, timeline, program, channel, root). Group is the tree's node
  // type; it needs `parent` (std::weak_ptr), `type` (std::optional<PlaylistLevel>) and `id`.
  template <typename Group = GroupType>
  void loadRFIDData(const std::optional<std::filesystem::path>& contentRoot) {
    if (auto root = rootFiveLevelsAbove<Group>(parent.lock())) loadRFIDRows(root->id, contentRoot);
  }
  // The rows of the data sources of the content group named rootId.
  void loadRFIDRows(const std::string& rootId, const std::optional<std::filesystem::path>& contentRoot);

  // What few elements have, each empty (or absent) until set; edit...() gives the member for
  // changing in place, set...() replaces it.
  const SparseList<MetaType>& metadata() const { return rare<kMetadata>(); }
  SparseList<MetaType>& editMetadata() { return rare_.edit<kMetadata>(); }
  void setMetadata(SparseList<MetaType> metadata) { hold<kMetadata>(std::move(metadata)); }
  const SparseList<EffectType>& effects() const { return rare<kEffects>(); }
  SparseList<EffectType>& editEffects() { return rare_.edit<kEffects>(); }
  void setEffects(SparseList<EffectType> effects) { hold<kEffects>(std::move(effects)); }
  const Sparse<EventListeners>& eventlisteners() const { return rare<kEventListeners>(); }
  Sparse<EventListeners>& editEventListeners() { return rare_.edit<kEventListeners>(); }
  void setEventListeners(Sparse<EventListeners> listeners) { hold<kEventListeners>(std::move(listeners)); }
  const SparseList<ContentDataSourceType>& datasources() const { return rare<kDataSources>(); }
  void setDataSources(SparseList<ContentDataSourceType> sources) { hold<kDataSources>(std::move(sources)); }
  // The record of content handed over by another player, when the element shows one.
  const Sparse<FlingoData>& flingoData() const { return rare<kFlingoData>(); }
  Sparse<FlingoData>& editFlingoData() { return rare_.edit<kFlingoData>(); }
  void setFlingoData(Sparse<FlingoData> record) { hold<kFlingoData>(std::move(record)); }

  // The button; without one, the button that links nothing (every text empty).
  const ButtonType& button() const;
  void setButton(ButtonType button);
  // The rows of the data sources and the template values a presented tag set; empty without
  // data sources. editRFIDList() makes the list when the element has none yet.
  const RFIDList& rfidList() const;
  RFIDList& editRFIDList();
  // The entry and exit transitions; the default ones until set. editTransition() gives this
  // element its own to change.
  const TransitionsType& transition() const;
  void setTransition(TransitionsType transition);
  TransitionsType& editTransition();

 private:
  // The members most elements leave empty or at their default, held together: 16 bytes for all
  // of them, where a pointer each took 64 (and the button's three texts, an empty RFID list and
  // the default transitions in place had taken 216).
  enum RareField : std::size_t {
    kMetadata,
    kEffects,
    kEventListeners,
    kDataSources,
    kFlingoData,
    kButton,
    kRFIDList,
    kTransition
  };
  using RareFields = PackedFields<SparseList<MetaType>, SparseList<EffectType>, Sparse<EventListeners>,
                                  SparseList<ContentDataSourceType>, Sparse<FlingoData>, Sparse<ButtonType>,
                                  Sparse<RFIDList>, Sparse<TransitionsType>>;
  template <std::size_t I>
  const RareFields::Type<I>& rare() const noexcept {
    const RareFields::Type<I>* held = rare_.find<I>();
    return held ? *held : kAbsent<RareFields::Type<I>>;
  }
  // An empty list or an absent value is not held.
  template <std::size_t I>
  void hold(RareFields::Type<I> value) {
    if (isAbsent(value)) rare_.erase<I>();
    else rare_.edit<I>() = std::move(value);
  }
  template <typename T>
  static bool isAbsent(const SparseList<T>& list) noexcept {
    return list.empty();
  }
  template <typename T>
  static bool isAbsent(const Sparse<T>& value) noexcept {
    return !value;
  }
  template <typename T>
  static const T kAbsent;

  RareFields rare_;
};

template <typename T>
const T ContentType::kAbsent{};

}  // namespace oblanto
