// The model handle types, and the release of instances and bases with an
// instance's physics objects.
#include "OvModel.h"

#include <btBulletDynamicsCommon.h>

#include "OvGraphics.h"
#include "OvMemory.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

// Registers the two model handle types and takes apart what an instance or a base owns when its
// handle goes. A base lives by a count of holders: its own handle and the instances made from it.
// ReleaseModel frees the instance's data, leaves the base's chain, then deletes the base's handle
// to give its hold back; ReleaseModelBase frees the geometry once the count is down to zero.
// Instance arrays are sized by counts in the base record, so they have to be freed while
// baseRecord is still set.
int ModelSystemStarted = 0;

char const MODEL_DISPLAY_NAME[] = "３Ｄモデル";

void FreeTexture(MODEL_TEXTURE* texture)
{
    for (void* block : {texture->colorData, static_cast<void*>(texture->colorName), texture->alphaData,
                        static_cast<void*>(texture->alphaName)}) {
        if (block != nullptr) {
            OV_FREE(block);
        }
    }
    if (texture->graph != -1) {
        DeleteHandle(texture->graph);
    }
    *texture = MODEL_TEXTURE{};
    // The cleared struct has graph 0, and the test above takes anything but -1 for a handle to
    // delete.
    texture->graph = -1;
}

// Takes the pointer by reference to null the owner's field, so a second call on it does nothing.
template <typename T>
void FreeBlock(T*& block)
{
    if (block != nullptr) {
        OV_FREE(block);
        block = nullptr;
    }
}

}  // namespace

int IsModelSystemStarted() { return ModelSystemStarted; }

// ---------------------------------------------------------------- lists

void* AddModelListBlock(MODEL_LIST* list, int bytes)
{
    if (bytes < 0) {
        return nullptr;
    }
    auto* block = static_cast<MODEL_LIST_BLOCK*>(OV_CALLOC(static_cast<int>(sizeof(MODEL_LIST_BLOCK)) + bytes));
    if (block == nullptr) {
        return nullptr;
    }
    MODEL_LIST_BLOCK** at = &list->first;
    while (*at != nullptr) {
        at = &(*at)->next;
    }
    *at = block;
    list->count += 1;
    // The caller gets the bytes behind the header. That address is not the start of the
    // allocation, so a block is freed through FreeModelList and not by itself.
    return block + 1;
}

void FreeModelList(MODEL_LIST* list)
{
    for (MODEL_LIST_BLOCK* block = list->first; block != nullptr;) {
        MODEL_LIST_BLOCK* next = block->next;
        OV_FREE(block);
        block = next;
    }
    *list = MODEL_LIST{};
}

int InitializeModelSystem()
{
    // Without a device the call returns 0 too, so IsModelSystemStarted is what tells whether it
    // took effect.
    if (ModelSystemStarted != 0 || IsDeviceCreated() == 0) {
        return 0;
    }
    CreateHandleTable(HANDLE_TYPE_MODELBASE, static_cast<int>(sizeof(MODEL_BASE_RECORD)), MODEL_HANDLE_MAX, nullptr,
                      &ReleaseModelBase, MODEL_DISPLAY_NAME);
    CreateHandleTable(HANDLE_TYPE_MODEL, static_cast<int>(sizeof(MODEL_RECORD)), MODEL_HANDLE_MAX, nullptr,
                      &ReleaseModel, MODEL_DISPLAY_NAME);
    ForgetModelDefaultTextures();
    ModelSystemStarted = 1;
    return 0;
}

int TerminateModelSystem()
{
    if (ModelSystemStarted == 0) {
        return 0;
    }
    // Instances before bases: ReleaseModel reads its base's counts and relinks the base's chain.
    // The tables go last, since the deletes work through them.
    DeleteAllModels();
    DeleteAllModelBases();
    for (int index = 0; index < MODEL_DEFAULT_TEXTURE_COUNT; ++index) {
        if (GetModelDefaultTexture(index) != -1) {
            DeleteHandle(GetModelDefaultTexture(index));
        }
    }
    ForgetModelDefaultTextures();
    DestroyHandleTable(HANDLE_TYPE_MODEL);
    DestroyHandleTable(HANDLE_TYPE_MODELBASE);
    ModelSystemStarted = 0;
    return 0;
}

int DeleteAllModels() { return DeleteAllHandles(HANDLE_TYPE_MODEL, nullptr); }

int DeleteAllModelBases() { return DeleteAllHandles(HANDLE_TYPE_MODELBASE, nullptr); }

// ---------------------------------------------------------------- physics

int ReleasePhysicsRigidBody(MODEL_RIGID_BODY* body)
{
    // The body is only forgotten here: DestroyPhysicsWorld finds it in the world's object array
    // and deletes it, but does not delete its shape.
    delete body->shape;
    body->shape = nullptr;
    body->body = nullptr;
    body->state = 0;
    return 0;
}

int ReleasePhysicsJoint(MODEL_JOINT* joint)
{
    joint->constraint = nullptr;
    return 0;
}

int DestroyPhysicsWorld(MODEL_PHYSICS_WORLD* world)
{
    int const result = world->world != nullptr ? 0 : -1;
    if (btDynamicsWorld* dynamics = world->world; dynamics != nullptr) {
        // Constraints go before the bodies they refer to. Counting down keeps the remaining
        // indices valid while the array shrinks.
        for (int index = dynamics->getNumConstraints() - 1; index >= 0; --index) {
            btTypedConstraint* constraint = dynamics->getConstraint(index);
            dynamics->removeConstraint(constraint);
            delete constraint;
        }
        btCollisionObjectArray& objects = dynamics->getCollisionObjectArray();
        for (int index = dynamics->getNumCollisionObjects() - 1; index >= 0; --index) {
            btCollisionObject* object = objects[index];
            btRigidBody* body = btRigidBody::upcast(object);
            // Bullet leaves a body's motion state to its creator, so it is deleted here, ahead of
            // the body. upcast gives null for an object that is not a rigid body.
            if (body != nullptr && body->getMotionState() != nullptr) {
                delete body->getMotionState();
            }
            dynamics->removeCollisionObject(object);
            delete object;
        }
    }
    // Without a world the other parts are still owned: they go too.
    delete world->owned;
    // The world goes before the solver, broadphase and dispatcher it was built on; the
    // configuration is last because the dispatcher draws on it.
    delete world->world;
    delete world->solver;
    delete world->broadphase;
    delete world->dispatcher;
    delete world->configuration;
    *world = MODEL_PHYSICS_WORLD{};
    return result;
}

int ReleaseModelPhysics(MODEL_RECORD* model)
{
    MODEL_BASE_RECORD const* base = model->baseRecord;
    if (model->rigidBodies != nullptr) {
        for (int index = 0; index < base->rigidBodyCount; ++index) {
            ReleasePhysicsRigidBody(&model->rigidBodies[index]);
        }
    }
    if (model->joints != nullptr) {
        for (int index = 0; index < base->jointCount; ++index) {
            ReleasePhysicsJoint(&model->joints[index]);
        }
    }
    DestroyPhysicsWorld(&model->physics);
    return 0;
}

// ---------------------------------------------------------------- release

int ReleaseModelRecordIndexData(MODEL_RECORD* model, int index)
{
    if (index < 0 || index >= model->indexDataCount || model->indexData == nullptr) {
        return -1;
    }
    MODEL_INDEX_DATA& record = model->indexData[index];
    // Released twice, a record is counted off once.
    if (record.data == nullptr) {
        return 0;
    }
    FreeBlock(record.data);
    int const frames = model->baseRecord != nullptr ? model->baseRecord->frameCount : 0;
    // Clears the record's entry for each frame, so none keeps a pointer to the freed data. With 3
    // records and 3 frames, index 1 clears slots 1, 4 and 7.
    if (model->indexDataTable != nullptr) {
        for (int frame = 0; frame < frames; ++frame) {
            model->indexDataTable[frame * model->indexDataCount + index] = nullptr;
        }
    }
    model->indexDataLive -= 1;
    return 0;
}

int ReleaseModelRecordFrameList(MODEL_RECORD* model, int frame)
{
    if (frame == -1) {
        FreeModelList(&model->list);
        return 0;
    }
    MODEL_BASE_RECORD const* base = model->baseRecord;
    if (base == nullptr || frame < 0 || frame >= base->frameCount || model->frames == nullptr) {
        return -1;
    }
    FreeModelList(&model->frames[frame].list);
    return 0;
}

int ReleaseModelIndexData(RESOURCE_HANDLE handle, int index)
{
    auto* model = GetRecordOf<MODEL_RECORD>(handle, HANDLE_TYPE_MODEL, false);
    return model != nullptr ? ReleaseModelRecordIndexData(model, index) : -1;
}

int ReleaseModelFrameList(RESOURCE_HANDLE handle, int frame)
{
    auto* model = GetRecordOf<MODEL_RECORD>(handle, HANDLE_TYPE_MODEL, false);
    return model != nullptr ? ReleaseModelRecordFrameList(model, frame) : -1;
}

int ReleaseModel(HANDLE_HEADER* header)
{
    auto* model = reinterpret_cast<MODEL_RECORD*>(header);
    MODEL_BASE_RECORD* base = model->baseRecord;
    // The unlinking below nulls baseRecord, so null means the instance has no hold on a base to
    // give back.
    if (base == nullptr) {
        return 0;
    }
    // Comes before indexDataTable and indexDataCount are cleared, since the helper uses both.
    for (int index = 0; index < model->indexDataCount; ++index) {
        ReleaseModelRecordIndexData(model, index);
    }
    model->indexDataFlags[0] = 0;
    model->indexDataFlags[1] = 0;

    ReleaseModelRecordBuffers(model);
    FreeBlock(model->listBuffers);
    FreeBlock(model->indexData);
    FreeBlock(model->indexDataTable);
    model->indexDataCount = 0;
    for (void*& array : model->arrays) {
        FreeBlock(array);
    }
    ReleaseModelRecordFrameList(model, -1);
    if (model->frames != nullptr) {
        for (int frame = 0; frame < base->frameCount; ++frame) {
            for (void*& array : model->frames[frame].arrays) {
                FreeBlock(array);
            }
            ReleaseModelRecordFrameList(model, frame);
        }
        FreeBlock(model->frames);
    }
    // A world made for an instance goes with it even when its base declares no bodies.
    if (base->rigidBodyCount > 0 || model->physics.world != nullptr || model->physics.configuration != nullptr) {
        ReleaseModelPhysics(model);
    }
    FreeBlock(model->rigidBodies);
    FreeBlock(model->joints);
    if (model->overrides != nullptr) {
        for (int index = 0; index < model->overrideCount; ++index) {
            if (model->overrides[index].inUse != 0) {
                FreeTexture(&model->overrides[index]);
            }
        }
        FreeBlock(model->overrides);
    }

    // The chain's ends are kept in the base, so a first or last instance changes firstInstance or
    // lastInstance where it has no neighbour.
    if (model->previous != nullptr) {
        model->previous->next = model->next;
    } else {
        base->firstInstance = model->next;
    }
    if (model->next != nullptr) {
        model->next->previous = model->previous;
    } else {
        base->lastInstance = model->previous;
    }
    base->instanceCount -= 1;
    model->baseRecord = nullptr;
    // Tells ReleaseModelBase that this delete gives back an instance's hold and not the handle's
    // own. The base may be gone after the call, so its chain and count are settled first.
    base->releasingInstance = 1;
    DeleteHandle(model->base);
    FreeBlock(model->block);
    return 0;
}

// A call gives back one hold and returns 1 while others remain. A base with two instances has 3
// holders: deleting its handle leaves 2, the first instance's release 1, the second's 0, and then
// the memory goes.
int ReleaseModelBase(HANDLE_HEADER* header)
{
    auto* base = reinterpret_cast<MODEL_BASE_RECORD*>(header);
    // The flag serves one call, so a later delete of the base's own handle is not mistaken for an
    // instance's.
    if (base->releasingInstance != 0) {
        base->releasingInstance = 0;
    } else if (base->ownHandleReleased != 0) {
        // The handle was deleted already: its hold is not given back twice.
        return 1;
    } else {
        base->ownHandleReleased = 1;
    }
    base->holders -= 1;
    if (base->holders > 0) {
        return 1;
    }
    // Done while the lists still exist, because dropping the shared records clears the lists'
    // links to them.
    ReleaseModelBaseRecordBuffers(base);
    if (base->textures != nullptr) {
        for (int index = 0; index < base->textureCount; ++index) {
            FreeTexture(&base->textures[index]);
        }
        FreeBlock(base->textures);
    }
    if (base->lists != nullptr) {
        for (int index = 0; index < base->listCount; ++index) {
            MODEL_TRIANGLE_LIST& list = base->lists[index];
            FreeBlock(list.vertices);
            FreeBlock(list.indices[0]);
            FreeBlock(list.indices[1]);
        }
        FreeBlock(base->lists);
    }
    FreeBlock(base->meshes);
    if (base->frames != nullptr) {
        for (int index = 0; index < base->frameCount; ++index) {
            if (base->frames[index].blockOwned != 0) {
                FreeBlock(base->frames[index].block);
            }
        }
        FreeBlock(base->frames);
    }
    FreeModelList(&base->extraBlocks);
    FreeBlock(base->block);
    return 0;
}

}  // namespace ovkit
