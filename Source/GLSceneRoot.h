// The scene component and its light sources.
//
// The scene owns the two root objects (ordinary objects and cameras), maps light sources onto the eight
// OpenGL lights, passes every change report of its objects on to the buffers that display it, sends
// the lights to OpenGL at the start of each frame, and fills the render record with which a buffer
// walks the tree. It also keeps the table of selection names of the current selection pass, so that a
// hit record can be turned back into the object that drew it.
#pragma once

#include "Source/GLMisc.h"
#include "Source/GLRenderContextInfo.h"
#include "Source/GLSceneObjects.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TGLCamera;
class TGLContext;
class TGLLightSource;
class TGLSceneBuffer;

class TGLScene : public TGLUpdateAbleComponent {
    TABLETS_CLASS(TGLScene)
public:
    // One slot per OpenGL light of the fixed-function pipeline's guaranteed minimum.
    static constexpr int LightSlotCount = 8;

    explicit TGLScene(TComponent* owner);
    ~TGLScene() override;

    // Parent of every stored object except cameras ("ObjectRoot").
    TGLSceneRootObject& Objects() const { return *objects_; }
    // Parent of stored cameras ("CameraRoot").
    TGLSceneRootObject& Cameras() const { return *cameras_; }

    // ---- Change reports
    // Tells every registered buffer, in registration order; dropped while updating, loading or being
    // destroyed, and when no buffer is registered.
    void ReportChange(TObject* sender) override;
    void BeginUpdate() { ++updateCount_; }
    // Back at 0, reports once; an unmatched call is an assertion failure.
    void EndUpdate();
    bool IsUpdating() const { return updateCount_ > 0 || IsLoading() || IsDestroying(); }

    // ---- Buffers
    // A buffer registers when it renders its first frame through a camera of this scene. The first
    // buffer's context is the base context; later buffers' contexts share its object names.
    void AddBuffer(TGLSceneBuffer* buffer);
    void RemoveBuffer(TGLSceneBuffer* buffer);
    int BufferCount() const { return static_cast<int>(buffers_.size()); }
    TGLSceneBuffer* Buffers(int index) const { return buffers_.at(static_cast<std::size_t>(index)); }
    TGLContext* BaseContext() const { return baseContext_; }

    // ---- Lights
    // The light takes the first free slot (GL_LIGHT0 + slot becomes its id); with all slots taken it
    // gets none and keeps whatever id it had.
    void RegisterLight(TGLLightSource* light);
    // Frees the light's slot; the light keeps its id and the other lights keep their slots.
    void UnregisterLight(TGLLightSource* light);
    // The light in a slot (0 .. LightSlotCount - 1), or nullptr.
    TGLLightSource* LightInSlot(int slot) const { return lights_.at(static_cast<std::size_t>(slot)); }
    // Every light in the subtree of `object` (itself included) gets a slot, or gives it back. Objects
    // leaving the scene are also forgotten by the selection-name table.
    void AddLights(TGLBaseSceneObject* object);
    void RemoveLights(TGLBaseSceneObject* object);
    // Sends the lights to OpenGL with the camera's view as the current model-view matrix: the first
    // min(maxLights, 8) slots are enabled or disabled, the remaining OpenGL lights disabled.
    void SetupLights(int maxLights);

    // ---- Rendering
    // Fills the render record for `buffer` and walks the tree from `base` (the object root when none).
    void RenderForBuffer(TGLSceneBuffer& buffer, std::int32_t width, std::int32_t height, TRenderPass pass,
                         TGLBaseSceneObject* base = nullptr);
    // Set by the buffer before it applies the camera's view.
    TGLCamera* CurrentCamera() const { return currentCamera_; }
    void SetCurrentCamera(TGLCamera* camera) { currentCamera_ = camera; }
    // The buffer a traversal is running for.
    TGLSceneBuffer* CurrentBuffer() const { return currentBuffer_; }
    // The last material-bearing object drawn.
    TGLCustomSceneObject* CurrentlyRenderedObject() const { return renderedObject_; }
    void SetCurrentlyRenderedObject(TGLCustomSceneObject* object) { renderedObject_ = object; }

    // ---- Selection names
    // The 32-bit name `object` is loaded under in selection passes: 1, 2, 3... in the order objects are
    // first named, never 0. An object keeps its name while it stays in the scene (display lists may hold
    // it); names are not reused.
    std::uint32_t SelectionName(TGLBaseSceneObject* object);
    // The object a name of the last selection pass stands for; nullptr for 0, for unknown names and for
    // objects that have left the scene since.
    TGLBaseSceneObject* ObjectOfSelectionName(std::uint32_t name) const;

    // ---- Time and rays
    // Progression of the object root's subtree, then the camera root's.
    void AdvanceScene(double deltaTime, double newTime);
    // The visible object under the object root hit nearest to `start`, or nullptr; hitPoint and
    // hitNormal (may be null) receive that hit.
    virtual TGLBaseSceneObject* RayIntersect(const THomogVec4& start, const THomogVec4& vector,
                                             THomogVec4* hitPoint, THomogVec4* hitNormal);

    // ---- Properties
    TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
    // osInherited stands for osRenderBlendedLast here: the scene is where inheritance ends.
    void SetObjectsSorting(TGLObjectsSorting v);
    TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
    // vcInherited stands for vcNone.
    void SetVisibilityCulling(TGLVisibilityCulling v);
    const TGLProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TGLProgressEvent v) { onProgress_ = std::move(v); }

    // Storage: the object root's children, then the camera root's.
    void GetChildren(const std::function<void(TComponent*)>& proc) const;

private:
    void ForgetSelectionNames(TGLBaseSceneObject* object);

    int updateCount_ = 0;
    std::unique_ptr<TGLSceneRootObject> objects_;
    std::unique_ptr<TGLSceneRootObject> cameras_;
    TGLContext* baseContext_ = nullptr;
    std::array<TGLLightSource*, LightSlotCount> lights_{};
    std::vector<TGLSceneBuffer*> buffers_;
    TGLCamera* currentCamera_ = nullptr;
    TGLSceneBuffer* currentBuffer_ = nullptr;
    TGLObjectsSorting objectsSorting_ = osRenderBlendedLast;
    TGLVisibilityCulling visibilityCulling_ = vcNone;
    TGLProgressEvent onProgress_;
    TGLCustomSceneObject* renderedObject_ = nullptr;
    // Selection names: name - 1 indexes the table; an entry is cleared when its
    // object leaves the scene, so a late lookup cannot reach a destroyed object.
    std::vector<TGLBaseSceneObject*> namedObjects_;
    std::unordered_map<const TGLBaseSceneObject*, std::uint32_t> selectionNames_;
};

enum TLightStyle { lsSpot, lsOmni, lsParallel };

// A scene object that becomes one OpenGL light. It draws nothing; its slot in the scene decides which
// OpenGL light it is, and the scene sends it to OpenGL every frame.
class TGLLightSource : public TGLBaseSceneObject {
    TABLETS_CLASS(TGLLightSource)
public:
    explicit TGLLightSource(TComponent* owner);
    // Gives its slot back first: once the base part runs, the scene can no longer tell it is a light.
    ~TGLLightSource() override;
    TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLLightSource(owner); }

    // GL_LIGHT0 + slot once registered; 0 before.
    unsigned LightID() const { return lightID_; }

    // (0, 0, -1, 0) by default; in the parent's frame for spots, in the light's own frame when parallel.
    TGLCoordinates& SpotDirection() const { return *spotDirection_; }
    // The source's four floats with W forced to 0, then a report.
    void SetSpotDirection(const TGLCoordinates& v);
    float SpotExponent() const { return spotExponent_; }
    void SetSpotExponent(float v);
    float SpotCutOff() const { return spotCutOff_; }
    // Only [0, 90] and exactly 180 (no cone) are accepted; other values are ignored without a report.
    void SetSpotCutOff(float v);
    float ConstAttenuation() const { return constAttenuation_; }
    void SetConstAttenuation(float v);
    float LinearAttenuation() const { return linearAttenuation_; }
    void SetLinearAttenuation(float v);
    float QuadraticAttenuation() const { return quadraticAttenuation_; }
    void SetQuadraticAttenuation(float v);
    bool Shining() const { return shining_; }
    void SetShining(bool v);
    TLightStyle LightStyle() const { return lightStyle_; }
    void SetLightStyle(TLightStyle v);
    TGLColor& Ambient() const { return *ambient_; }
    TGLColor& Diffuse() const { return *diffuse_; }
    TGLColor& Specular() const { return *specular_; }
    // The colour takes the source's four floats, then the light reports.
    void SetAmbient(const TGLColor& v);
    void SetDiffuse(const TGLColor& v);
    void SetSpecular(const TGLColor& v);

    void CoordinatesModified(TGLCoordinates* coords) override;
    // A light has no geometry.
    unsigned ObtainGeometryList(TRenderContextInfo&) override { return 0; }
    bool RayIntersect(const THomogVec4&, const THomogVec4&, THomogVec4*, THomogVec4*) const override {
        return false;
    }
    void DrawContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void CopyFrom(const TPersistent& source) override;

private:
    friend class TGLScene;
    // Sends this light's values for OpenGL light `id` (the view matrix pushed and current).
    void Send(unsigned id);
    template <typename T> void SetReported(T& field, T v);

    unsigned lightID_ = 0;
    std::unique_ptr<TGLCoordinates> spotDirection_;
    float spotExponent_ = 0;
    float spotCutOff_ = 180;
    float constAttenuation_ = 1;
    float linearAttenuation_ = 0;
    float quadraticAttenuation_ = 0;
    bool shining_ = true;
    std::unique_ptr<TGLColor> ambient_, diffuse_, specular_;
    TLightStyle lightStyle_ = lsSpot;
};
