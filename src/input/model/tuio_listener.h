#pragma once

namespace oblanto {

class TuioBlob;
class TuioCursor;
class TuioObject;
class TuioTime;

// Told by the TUIO client, on the main thread, of every cursor that comes, moves and goes. The
// client calls only the cursor operations; the others have empty bodies by default.
class TuioListener {
 public:
  virtual ~TuioListener() = default;
  virtual void addTuioObject(TuioObject&) {}
  virtual void updateTuioObject(TuioObject&) {}
  virtual void removeTuioObject(TuioObject&) {}
  virtual void addTuioCursor(TuioCursor& tcur) = 0;
  virtual void updateTuioCursor(TuioCursor& tcur) = 0;
  virtual void removeTuioCursor(TuioCursor& tcur) = 0;
  // The client let go of a cursor that its source never ended (it keeps only so many): the
  // cursor is gone, but no finger was lifted.
  virtual void dropTuioCursor(TuioCursor& tcur) { removeTuioCursor(tcur); }
  virtual void addTuioBlob(TuioBlob&) {}
  virtual void updateTuioBlob(TuioBlob&) {}
  virtual void removeTuioBlob(TuioBlob&) {}
  virtual void refresh(const TuioTime&) {}
};

}  // namespace oblanto
