// Rows and columns of child frames.
//
// A window describes its layout once, as a flat list of nodes built by the
// Begin/Add/End calls (containers are followed by their children and a
// closing null entry), and answers the frame system's measure and layout
// messages with Measure and Arrange.  Children are named by child code and
// placed through the frame system's margins placement.  Nodes come from one
// pool shared by every layout; a pass allocates nothing.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"

#include <stdint.h>

namespace Ui {

class CLayout {
public:
    // Margin flags of a node.
    enum : uint32_t {
        BOTTOM = 0x1,
        CENTER = 0x2,
        LEFT = 0x4,
        RIGHT = 0x8,
        TOP = 0x10,
        FILL_H = 0x20,
        FILL_V = 0x40,
        CONSUME_H = 0x80,  // the node's width is taken out of its container's free area
        CONSUME_V = 0x100,
        HORIZONTAL_MASK = CENTER | LEFT | RIGHT | FILL_H,
        VERTICAL_MASK = BOTTOM | CENTER | TOP | FILL_V,
    };
    // Placement arguments of the builder.
    enum : uint32_t { H_LEFT = 0, H_CENTER = 1, H_RIGHT = 2, H_FILL = 3 };
    enum : uint32_t { V_TOP = 0, V_CENTER = 1, V_BOTTOM = 2, V_FILL = 3 };
    // Dims types.
    enum : uint32_t { DIMS_MAX = 0, DIMS_MIN = 1, DIMS_FIXED = 2 };
    enum : uint32_t { CODE_COLUMN = 0, CODE_CONTROL = 1, CODE_SPACER = 2, CODE_ROW = 3 };

    struct SizeNode {
        // A maximum's zero components mean no limit.
        SizeNode* SetDims(Vec2 dims, uint32_t dimsType);
        SizeNode* SetMargins(float left, float bottom, float right, float top);
        // A hidden child keeps its space.
        SizeNode* SetKeepWhenHidden(bool keep);

        union {
            int32_t code;  // control: the child code
            float   size;  // spacer
        };
        Vec2     dims;
        uint8_t  flags;  // one dims-type bit (1 max, 2 min, 4 fixed), 8 keep when hidden
        float    margins[4];  // left, bottom, right, top
        uint32_t m_marginFlags;
        uint32_t m_nodeType;
    };

    CLayout();
    virtual ~CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    SizeNode* BeginColumn(uint32_t hPlace, uint32_t vPlace, bool consume);
    SizeNode* BeginRow(uint32_t hPlace, uint32_t vPlace, bool consume);
    SizeNode* AddControl(int32_t childCode, uint32_t hPlace, uint32_t vPlace, bool consume);
    SizeNode* AddSpacer(float size, uint32_t hPlace, uint32_t vPlace);
    void      End();
    void      Clear();
    void      SetFrame(FrameId frameId) { m_frameId = frameId; }
    FrameId   GetFrame() const { return m_frameId; }
    unsigned  NodeCount() const { return m_nodes.Count(); }

    // The size the layout wants within the available dims (a zero component:
    // no limit); 0 by 0 for an empty layout.
    void Measure(Vec2* size, Vec2 available);
    // Places the children inside *rect, which comes back reduced by what the
    // layout consumed.
    void Arrange(FrameRectF* rect);

    // The margin flags of the builder's placement arguments.
    static uint32_t PlaceFlags(uint32_t hPlace, uint32_t vPlace, bool consume);
    // Asserts the rules of a valid flag set.
    static void ValidateFlags(uint32_t marginFlags);

protected:
    // The edges a spacer takes, from its flags.
    virtual uint32_t FilterSpacerFlags(uint32_t flags) const;

private:
    SizeNode* NewNode(uint32_t type, uint32_t flags);
    bool      IsActive(unsigned index);
    FrameId   ChildOf(unsigned index);
    Vec2      MeasureNode(unsigned* index, Vec2 available, uint32_t axis, bool skip);
    Vec2      MeasureContent(unsigned* index, Vec2 available, uint32_t axis, bool skip);
    void      PlaceControl(unsigned index, uint32_t flags, FrameRectF* rect, FrameMarginsParams* params);
    void      ArrangeNode(unsigned* index, FrameRectF* rect, uint32_t axis);
    bool      EndChecks(unsigned index) const;
    void      NextPass();

    // A child's answer, and a container's, is asked once per available
    // size within one pass: arranging measures containers again, and their
    // controls with them.  A pass is one Measure, or one Arrange, or a
    // Measure and the Arrange that follows it while the frame system
    // reports no change of any frame's size, visibility or order.
    struct MeasureMemo {
        uint32_t pass;
        Vec2     available;
        Vec2     size;
        unsigned end;  // a container's closing entry
    };

    FrameId             m_frameId = 0;
    TArray<SizeNode*>   m_nodes;
    TArray<MeasureMemo> m_memo;  // one per entry of m_nodes
    // A control's child frame, looked up once a pass.
    struct ChildRef {
        uint32_t pass;
        FrameId  id;
    };
    TArray<ChildRef>    m_children;  // one per entry of m_nodes
    uint32_t            m_pass = 0;
    uint32_t            m_measuredSerial = 0;   // the frame system's layout serial at the last Measure
    bool                m_measureOpen = false;  // no Arrange since that Measure
};

}  // namespace Ui
