// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "host/Color.h"
#include "host/Enums.h"
#include "host/Export.h"
#include "host/Ids.h"
#include "host/Strings.h"
#include "host/Vector.h"

namespace Mivo {

// The model objects a host streams to a consumer. The host owns them; a consumer may keep the
// pointers it is given until the end of the run.
class MIVO_API IModelObject {
 public:
  virtual ~IModelObject();
  virtual UTF8String ObjectId() const = 0;
};

// A polygon of a mesh: indices into the mesh's vertices, in winding order.
class MIVO_API IPolygon {
 public:
  virtual ~IPolygon();
  virtual std::uint32_t VertexCount() const = 0;
  virtual const std::uint32_t* VertexIndices() const = 0;
};

class MIVO_API IPolygonMesh : public IModelObject {
 public:
  virtual std::uint32_t PolygonCount() const = 0;
  // Sets polygon to polygon i, or leaves it as it is when the mesh has none at i.
  virtual void GetPolygon(std::uint32_t i, const IPolygon*& polygon) const = 0;
  virtual Vector VertexPosition(std::uint32_t index) const = 0;
  // Non-zero: the polygons wind clockwise seen from outside.
  virtual int IsClockwise() const = 0;
  virtual IdSet RenderStyleIds() const = 0;
  virtual void PolygonRenderStyleIds(IdSetSet& sets) const = 0;
  // ValueSpecified: index is the position in PolygonRenderStyleIds() of polygon i's styles.
  virtual IsValueSpecifiedEnum PolygonRenderStyleIndex(std::uint32_t i,
                                                       std::uint32_t& index) const = 0;
};

class MIVO_API IGeometricSet : public IModelObject {
 public:
  virtual std::uint64_t ChildCount() const = 0;
  virtual GeometricSetChildId Child(std::uint64_t i) const = 0;
  virtual IdSet RenderStyleIds() const = 0;
};

class MIVO_API IPart : public IModelObject {
 public:
  virtual std::uint64_t ChildCount() const = 0;
  virtual PartChildId Child(std::uint64_t i) const = 0;
  virtual UTF16String Name() const = 0;
  virtual IdSet RenderStyleIds() const = 0;
};

class MIVO_API IFile : public IModelObject {
 public:
  virtual std::uint64_t ChildCount() const = 0;
  virtual FileChildId Child(std::uint64_t i) const = 0;
};

class MIVO_API IRenderStyle : public IModelObject {
 public:
  // ValueSpecified: color holds the style's colour.
  virtual IsValueSpecifiedEnum GetColor(Color& color) const = 0;
};

// Kinds of model object that an STL consumer has no use for; declared so that every overload of
// IConsumer exists.
#define MIVO_DECLARE_MODEL_OBJECT(Name) \
  class MIVO_API Name : public IModelObject {};
MIVO_DECLARE_MODEL_OBJECT(IConfig)
MIVO_DECLARE_MODEL_OBJECT(IGenericObject)
MIVO_DECLARE_MODEL_OBJECT(ICoordSys)
MIVO_DECLARE_MODEL_OBJECT(IView)
MIVO_DECLARE_MODEL_OBJECT(ICamera)
MIVO_DECLARE_MODEL_OBJECT(IAssemblyFeatureOverride)
MIVO_DECLARE_MODEL_OBJECT(IAnnotationCalloutElement)
MIVO_DECLARE_MODEL_OBJECT(IAnnotationCallout)
MIVO_DECLARE_MODEL_OBJECT(IExtensionGeometry)
MIVO_DECLARE_MODEL_OBJECT(IPointCloud)
MIVO_DECLARE_MODEL_OBJECT(ILod)
MIVO_DECLARE_MODEL_OBJECT(IWorkPlane)
MIVO_DECLARE_MODEL_OBJECT(IWorkAxis)
MIVO_DECLARE_MODEL_OBJECT(IWorkPoint)
MIVO_DECLARE_MODEL_OBJECT(ISketch)
MIVO_DECLARE_MODEL_OBJECT(ICurve)
MIVO_DECLARE_MODEL_OBJECT(IPoint)
MIVO_DECLARE_MODEL_OBJECT(IGroup)
MIVO_DECLARE_MODEL_OBJECT(ILayer)
MIVO_DECLARE_MODEL_OBJECT(IMaterialTexture)
MIVO_DECLARE_MODEL_OBJECT(IAssembly)
MIVO_DECLARE_MODEL_OBJECT(IInstance)
MIVO_DECLARE_MODEL_OBJECT(IBrep)
#undef MIVO_DECLARE_MODEL_OBJECT

}  // namespace Mivo
