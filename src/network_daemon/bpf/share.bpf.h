/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* Each user's share of the flows and listeners maps: room taken and given
 * back, and what is counted when there is none. */
#ifndef KIVIMO_SHARE_BPF_H
#define KIVIMO_SHARE_BPF_H

#include "maps.bpf.h"

/* A socket that found no record: counted all the same, without owner. */
static __always_inline void overflow_socket(void)
{
    __u32 zero = 0;
    struct kivimo_overflow *lost = bpf_map_lookup_elem(&overflow, &zero);
    if (lost)
        lost->sockets++;
}

static __always_inline void overflow_bytes(__u64 payload, int egress)
{
    __u32 zero = 0;
    struct kivimo_overflow *lost = bpf_map_lookup_elem(&overflow, &zero);
    if (!lost)
        return;
    if (egress)
        lost->bytes_out += payload;
    else
        lost->bytes_in += payload;
}

/* The records charge made, and the ones of it the daemon removed. */
static __always_inline __u64 *charge_counts(__u32 charge, __u64 **removed)
{
    __u32 slot = kivimo_charge_slot(charge);
    if (slot < KIVIMO_CHARGE_SLOTS) {
        *removed = bpf_map_lookup_elem(&removed_slots, &slot);
        return bpf_map_lookup_elem(&charged_slots, &slot);
    }
    __u64 *made = bpf_map_lookup_elem(&charged_records, &charge);
    if (!made) {
        __u64 none = 0;
        bpf_map_update_elem(&charged_records, &charge, &none, BPF_NOEXIST);
        made = bpf_map_lookup_elem(&charged_records, &charge);
    }
    *removed = bpf_map_lookup_elem(&removed_records, &charge);
    return made;
}

static __always_inline __u64 *credit_of(__u32 charge)
{
    __u32 slot = (charge * 2654435761u) >> 26;
    return bpf_map_lookup_elem(&credits, &slot);
}

/* Returns to its charge the room a CPU's slot still held ahead. */
static __always_inline void return_credit(__u64 credit)
{
    __u32 left = (__u32)credit;
    if (left == 0)
        return;
    __u64 *removed = 0;
    __u64 *made = charge_counts((__u32)(credit >> 32), &removed);
    if (made)
        __sync_fetch_and_add(made, -(__u64)left);
}

/* Takes room for one more record of charge, unless its share is held. A
 * program here may interrupt another on the same CPU: each slot changes
 * only by compare-and-swap. */
static __always_inline int take_room(__u32 charge)
{
    __u64 *credit = credit_of(charge);
    __u64 seen = credit ? *credit : 0;
    if (credit && (__u32)(seen >> 32) == charge && (__u32)seen != 0
        && __sync_val_compare_and_swap(credit, seen, seen - 1) == seen)
        return 1;
    __u64 *removed = 0;
    __u64 *made = charge_counts(charge, &removed);
    if (!made)
        return 0;
    __s64 held = (__s64)(*made - (removed ? *removed : 0));
    __u32 batch = credit_batch;
    if (credit && batch > 1 && held + (__s64)batch <= KIVIMO_FLOW_SHARE
        && __sync_val_compare_and_swap(credit, seen, (__u64)charge << 32 | (batch - 1)) == seen) {
        __sync_fetch_and_add(made, batch);
        return_credit(seen);
        return 1;
    }
    if (held >= KIVIMO_FLOW_SHARE)
        return 0;
    __sync_fetch_and_add(made, 1);
    return 1;
}

static __always_inline void give_back_room(__u32 charge)
{
    __u64 *credit = credit_of(charge);
    if (credit) {
        __u64 seen = *credit;
        if ((__u32)(seen >> 32) == charge && (__u32)seen < credit_batch
            && __sync_val_compare_and_swap(credit, seen, seen + 1) == seen)
            return;
    }
    __u64 *removed = 0;
    __u64 *made = charge_counts(charge, &removed);
    if (made)
        __sync_fetch_and_add(made, (__u64)-1);
}

/* Adds a record within its charge's share; false when there is no room. */
static __always_inline int add_record(__u64 *cookie, struct kivimo_flow *flow)
{
    if (!take_room(flow->charged))
        return 0;
    if (bpf_map_update_elem(&flows, cookie, flow, BPF_NOEXIST) != 0) {
        give_back_room(flow->charged);
        return 0;
    }
    return 1;
}

/* A socket over its user's share keeps its creator with itself: the record
 * its first payload makes then has that owner and executable, never the
 * program that holds the socket by then. */
static __always_inline void keep_owner(struct bpf_sock *sk, struct kivimo_flow *flow)
{
    overflow_socket();
    struct kivimo_owner *owner = bpf_sk_storage_get(&owners, sk, 0, BPF_SK_STORAGE_GET_F_CREATE);
    if (!owner)
        return;
    owner->tgid = flow->tgid;
    owner->uid = flow->uid;
    owner->executable = flow->executable;
}

/* Gives flow the owner kept with the socket, if any. */
static __always_inline int owner_kept(struct kivimo_flow *flow, void *sk)
{
    struct kivimo_owner *owner = bpf_sk_storage_get(&owners, sk, 0, 0);
    if (!owner)
        return 0;
    flow->tgid = owner->tgid;
    flow->uid = owner->uid;
    flow->executable = owner->executable;
    flow->flags |= KIVIMO_FLOW_OWNED;
    return 1;
}

/* Takes room for one more entry of uid in the listeners map, unless its
 * share is held. */
static __always_inline int take_listener_room(__u32 uid)
{
    __u32 *held = bpf_map_lookup_elem(&listener_shares, &uid);
    if (!held) {
        __u32 none = 0;
        bpf_map_update_elem(&listener_shares, &uid, &none, BPF_NOEXIST);
        held = bpf_map_lookup_elem(&listener_shares, &uid);
        if (!held)
            return 0;
    }
    if (*held >= LISTENER_SHARE)
        return 0;
    __sync_fetch_and_add(held, 1);
    return 1;
}

static __always_inline void give_back_listener_room(__u32 uid)
{
    __u32 *held = bpf_map_lookup_elem(&listener_shares, &uid);
    if (held && *held > 0)
        __sync_fetch_and_add(held, -1);
}

#endif
