
/*PICKSEL*/
/*OWNDARK*/
const unreadSelector = /*UNREAD*/null;
