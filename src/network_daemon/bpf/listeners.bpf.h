/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* Listening sockets, and the sockets no process created, which take their
 * owner from another: a server's accepted sockets, an MPTCP socket's
 * subflows. */
#ifndef KIVIMO_LISTENERS_BPF_H
#define KIVIMO_LISTENERS_BPF_H

#include <bpf/bpf_core_read.h>

#include "kernel_types.bpf.h"
#include "maps.bpf.h"
#include "share.bpf.h"

/* Where a listening socket would stand in the listeners map. */
static __always_inline void listener_key(struct kivimo_listener_key *key, struct bpf_sock *sk, __u64 netns)
{
    key->netns = netns;
    key->family = sk->family;
    key->port = sk->src_port;
    if (sk->family == AF_INET) {
        __u32 address = sk->src_ip4;
        __builtin_memcpy(key->address, &address, 4);
    } else {
        __u32 address[4] = {sk->src_ip6[0], sk->src_ip6[1], sk->src_ip6[2], sk->src_ip6[3]};
        __builtin_memcpy(key->address, address, 16);
    }
}

/* The cookie of the MPTCP socket sk is a subflow of, or 0. */
static __always_inline __u64 mptcp_parent(struct bpf_sock *sk)
{
    struct mptcp_sock *msk = bpf_skc_to_mptcp_sock(sk);
    if (!msk)
        return 0;
    return BPF_CORE_READ(msk, sk.icsk_inet.sk.__sk_common.skc_cookie.counter);
}

/* Puts listener in the listeners map at key, within its user's share, and
 * notes where it stands for its release. */
static __always_inline int enter_listener(struct kivimo_listener_key *key, struct kivimo_listener *listener)
{
    if (!take_listener_room(listener->uid))
        return 0;
    if (bpf_map_update_elem(&listening, &listener->cookie, key, BPF_ANY) != 0) {
        give_back_listener_room(listener->uid);
        return 0;
    }
    /* A socket listening there before (its port reused) leaves the entry. */
    struct kivimo_listener *before = bpf_map_lookup_elem(&listeners, key);
    if (before && before->cookie != listener->cookie)
        give_back_listener_room(before->uid);
    bpf_map_update_elem(&listeners, key, listener, BPF_ANY);
    return 1;
}

/* A listening socket without record (over its user's share) enters with the
 * owner kept with it, unless it stands there already. */
static __always_inline void note_unrecorded_listener(struct __sk_buff *skb, struct bpf_sock *sk, __u64 cookie,
                                                     __u64 *noted)
{
    struct kivimo_owner *owner = bpf_sk_storage_get(&owners, sk, 0, 0);
    if (!owner)
        return;
    struct kivimo_listener_key key = {};
    listener_key(&key, sk, bpf_get_netns_cookie(skb));
    struct kivimo_listener *before = bpf_map_lookup_elem(&listeners, &key);
    struct kivimo_listener listener = {};
    listener.cookie = cookie;
    listener.tgid = owner->tgid;
    listener.uid = owner->uid;
    listener.executable = owner->executable;
    if ((before && before->cookie == cookie) || enter_listener(&key, &listener)) {
        if (noted)
            *noted = cookie;
    }
}

/* A connection request reached sk, listening: sk enters the listeners map
 * with the owner its own record has, once. A listening MPTCP socket listens
 * through a subflow of the kernel's, which stands in with its record. */
static __always_inline void note_listener(struct __sk_buff *skb, struct bpf_sock *sk)
{
    /* Each connection request after the first finds its listener marked. */
    __u64 seen = bpf_get_socket_cookie(skb);
    __u32 zero = 0;
    __u64 *noted = bpf_map_lookup_elem(&noted_listener, &zero);
    if (noted && *noted == seen)
        return;
    __u64 cookie = seen;
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, &cookie);
    if (!flow) {
        cookie = mptcp_parent(sk);
        if (!cookie) {
            note_unrecorded_listener(skb, sk, seen, noted);
            return;
        }
        flow = bpf_map_lookup_elem(&flows, &cookie);
    }
    if (!flow || !(flow->flags & KIVIMO_FLOW_OWNED))
        return;
    if (flow->flags & KIVIMO_FLOW_LISTENS) {
        if (noted)
            *noted = seen;
        return;
    }
    struct kivimo_listener_key key = {};
    listener_key(&key, sk, bpf_get_netns_cookie(skb));
    struct kivimo_listener listener = {};
    listener.cookie = cookie;
    listener.tgid = flow->tgid;
    listener.uid = flow->uid;
    listener.executable = flow->executable;
    if (enter_listener(&key, &listener))
        __sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_LISTENS);
}

/* A connection request reached a listening socket, with or without data: its
 * listener's owner is what the connection's socket will inherit. */
static __always_inline void note_request(struct __sk_buff *skb, struct bpf_sock *any)
{
    struct bpf_sock *listening = bpf_sk_fullsock(any);
    if (listening && listening->state == TCP_LISTEN)
        note_listener(skb, listening);
}

/* A socket accepted by a server: no process created it, so it takes the
 * owner of the socket listening at its address (or at any address) in its
 * namespace. */
static __always_inline void own_by_listener(struct kivimo_flow *flow, struct __sk_buff *skb, struct bpf_sock *sk)
{
    struct kivimo_listener_key key = {};
    listener_key(&key, sk, bpf_get_netns_cookie(skb));
    struct kivimo_listener *listener = bpf_map_lookup_elem(&listeners, &key);
    if (!listener) {
        __builtin_memset(key.address, 0, sizeof key.address);
        listener = bpf_map_lookup_elem(&listeners, &key);
    }
    if (!listener && key.family == AF_INET) {
        /* An IPv4 connection to a socket listening on both families. */
        key.family = AF_INET6;
        listener = bpf_map_lookup_elem(&listeners, &key);
    }
    if (!listener)
        return;
    flow->tgid = listener->tgid;
    flow->uid = listener->uid;
    flow->executable = listener->executable;
    flow->charged = KIVIMO_CHARGE_ACCEPTED;
    flow->flags |= KIVIMO_FLOW_OWNED;
}

/* A subflow of an MPTCP socket, which no process created: it takes the
 * owner of that socket (whose record, or the socket itself, has it), and is
 * charged to that owner's share. One whose MPTCP socket a server accepted
 * takes its listener's owner after this. */
static __always_inline int own_by_mptcp(struct kivimo_flow *flow, struct bpf_sock *sk)
{
    __u64 parent = mptcp_parent(sk);
    if (!parent)
        return 0;
    flow->socket = parent;
    flow->flags |= KIVIMO_FLOW_SUBFLOW;
    struct kivimo_flow *owner = bpf_map_lookup_elem(&flows, &parent);
    if (owner && (owner->flags & KIVIMO_FLOW_OWNED)) {
        flow->tgid = owner->tgid;
        flow->uid = owner->uid;
        flow->executable = owner->executable;
        flow->charged = owner->charged;
        flow->flags |= KIVIMO_FLOW_OWNED;
        return 1;
    }
    struct mptcp_sock *msk = bpf_skc_to_mptcp_sock(sk);
    return msk && owner_kept(flow, msk);
}

/* A listening socket's release takes it out of the listeners map. */
static __always_inline void leave_listeners(__u64 cookie)
{
    struct kivimo_listener_key *key = bpf_map_lookup_elem(&listening, &cookie);
    if (!key)
        return;
    struct kivimo_listener *listener = bpf_map_lookup_elem(&listeners, key);
    if (listener && listener->cookie == cookie) {
        give_back_listener_room(listener->uid);
        bpf_map_delete_elem(&listeners, key);
    }
    bpf_map_delete_elem(&listening, &cookie);
}

#endif
